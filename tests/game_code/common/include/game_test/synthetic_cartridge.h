#pragma once
// A synthetic cartridge for the whole game, since there is no game ROM: the
// data of the section the boot copies (tables, strings and records at their
// N64 addresses, staged in a test RDRAM so the game-code fixtures' installers
// can write them) and the archive root with the test's folders.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "morvex_test/guest_memory.h"
#include "game_test/model_file_builder.h"
#include "game_test/wad_builder.h"

namespace quellmar::test {

// A model of one triangle, for what shows a model.
ModelFile one_triangle_model();

class SyntheticCartridge {
public:
    // With the values every run needs: the SDK's, the audio library's and
    // the math tables, the audio service's records, the archive suffix.
    SyntheticCartridge();

    // The section's data as the boot will find it in RDRAM.
    morvex::test::Rdram& memory() { return memory_; }
    SyntheticCartridge& text(uint32_t address, const std::string& value);
    // Row `mode` of the mode table: its runner (a named function), and the stage lighting and
    // ambient colour its player models are lit with.
    SyntheticCartridge& mode(uint16_t mode, uint32_t runner);
    // The clear and fog colours of row `mode` of the mode table.
    SyntheticCartridge& mode_colours(uint16_t mode, std::array<uint8_t, 3> clear, std::array<uint8_t, 3> fog);
    // Room for a record of the image that the game finds through a pointer;
    // taken from the section's code bytes, which translated code never reads.
    uint32_t reserve(uint32_t bytes);

    // A string of the image's own, for the records that point at names.
    uint32_t string(const std::string& value);
    // A 2D element's template: first frame, task callback (a named function;
    // 0 for none), flags, priority, image name.
    SyntheticCartridge& ui_template(uint32_t address, uint32_t task, int16_t priority, const std::string& image);

    // The bytes a file writer of the game-code fixtures puts into RDRAM, taken
    // as a file for the archive: `write` gets the staging memory and the
    // file's address and returns the address past its end.
    std::vector<uint8_t> file(const std::function<uint32_t(morvex::test::Rdram&, uint32_t)>& write);
    // A function the image's data names by its N64 address (runners, element
    // tasks, actions, callbacks): noted, and handed back for the data.
    uint32_t names(uint32_t function);
    const std::vector<uint32_t>& named_functions() const { return named_; }

    // A model file's bytes.
    std::vector<uint8_t> model_file(const ModelFile& model);
    // Adds a file to the archive folder `folder` (made when missing).
    SyntheticCartridge& add_file(const std::string& folder, WadFile file);
    // An archive folder (empty unless files are added to it).
    SyntheticCartridge& add_folder(const std::string& folder);

    std::vector<WadFolder>& folders() { return folders_; }

    std::vector<uint8_t> bytes() const;

private:
    morvex::test::Rdram memory_;
    std::vector<WadFolder> folders_;
    uint32_t free_ = 0;
    uint32_t lighting_ = 0; // the stage lighting every mode row names
    std::vector<uint32_t> named_;
};

} // namespace quellmar::test
