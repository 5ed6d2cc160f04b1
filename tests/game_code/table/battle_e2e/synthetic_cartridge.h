#pragma once
// A synthetic cartridge for the whole game, since there is no game ROM: the
// data of the section the boot copies (tables, strings and records at their
// N64 addresses, staged in a test RDRAM so the game-code fixtures' installers
// can write them) and the archive root with the test's folders.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "morvex_test/guest_memory.h"
#include "game_test/wad_builder.h"

namespace quellmar::test {

class SyntheticCartridge {
public:
    // With the values every run needs: the SDK's, the audio library's and
    // the math tables, the audio service's records, the archive suffix.
    SyntheticCartridge();

    // The section's data as the boot will find it in RDRAM.
    morvex::test::Rdram& memory() { return memory_; }
    SyntheticCartridge& text(uint32_t address, const std::string& value);
    // Row `mode` of the mode table: its runner.
    SyntheticCartridge& mode(uint16_t mode, uint32_t runner);
    // Room for a record of the image that the game finds through a pointer;
    // taken from the section's code bytes, which translated code never reads.
    uint32_t reserve(uint32_t bytes);

    // A string of the image's own, for the records that point at names.
    uint32_t string(const std::string& value);
    // A 2D element's template: first frame, task callback, flags, priority, image name.
    SyntheticCartridge& ui_template(uint32_t address, uint32_t task, int16_t priority, const std::string& image);

    // The bytes a file writer of the game-code fixtures puts into RDRAM, taken
    // as a file for the archive: `write` gets the staging memory and the
    // file's address and returns the address past its end.
    std::vector<uint8_t> file(const std::function<uint32_t(morvex::test::Rdram&, uint32_t)>& write);
    // Adds a file to the archive folder `folder` (made when missing).
    SyntheticCartridge& add_file(const std::string& folder, WadFile file);

    std::vector<WadFolder>& folders() { return folders_; }

    std::vector<uint8_t> bytes() const;

private:
    morvex::test::Rdram memory_;
    std::vector<WadFolder> folders_;
    uint32_t free_ = 0;
};

} // namespace quellmar::test
