#include "game_test/synthetic_cartridge.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "game_common/memory.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_sdk/memory_map.h"
#include "morvex_abi/ultra.h"
#include "game_test/audio_data.h"
#include "game_test/math_tables.h"
#include "game_test/sdk_data.h"
#include "morvex_test/cartridge_builder.h"

namespace quellmar::test {

namespace {

constexpr uint32_t section_ram = 0x80000400u;
constexpr uint32_t section_rom = 0x1000u;
// The section's bytes end where the uninitialised data starts; the archive
// root follows them on the cartridge.
constexpr uint32_t section_end = kernel::bss_start.address;
constexpr uint32_t root_archive_offset = section_rom + (section_end - section_ram);
static_assert(root_archive_offset == 0x57AE0u);
// The boot copies one megabyte from the section's start.
constexpr uint32_t boot_copy_end = section_rom + 0x100000u;
// Where files are written before they go into the archive: above the
// section's bytes, so they never reach the cartridge by themselves.
constexpr uint32_t file_scratch = 0x80400000u;
// Code bytes no data of the game overlaps: the image's own records go here.
constexpr uint32_t spare_start = 0x80010000u;
constexpr uint32_t spare_end = 0x80030000u;

// The game's button layout from the pad's bits, four bits per table: each
// entry is the union of what its set bits stand for.
struct ButtonTable {
    Global<uint32_t> table;
    uint32_t entries;
    uint32_t first_bit;
    uint16_t bits[4];
};
constexpr ButtonTable button_tables[] = {
    // C right, C left, C down, C up: the low attack bits.
    {kernel::c_button_table[0], 16, 0, {0x0010, 0x0020, 0x0040, 0x0080}},
    // R, L (the two top bits of the byte are never set by a pad).
    {kernel::shoulder_table[0], 9, 4, {0x0100, 0x0200, 0, 0}},
    // Right, left, down, up.
    {kernel::pad_table[0], 11, 8, {0x2000, 0x8000, 0x4000, 0x1000}},
    // START, Z, B, A.
    {kernel::face_table[0], 16, 12, {0x0800, 0x0008, 0x0002, 0x0001}},
};

} // namespace

ModelFile one_triangle_model() {
    FileNode node;
    node.vertices = {{{0, 0, 0}}, {{100, 0, 0}}, {{0, 100, 0}}};
    node.triangles = {{0, 1, 2}};
    ModelFile model;
    model.nodes = {node};
    return model;
}

SyntheticCartridge::SyntheticCartridge() : free_(spare_start) {
    install_sdk_constants(memory_);
    install_audio_constants(memory_);
    install_math_tables(memory_);
    install_audio_image(memory_, {reserve(0x40), reserve(0x100), reserve(0x100)});
    text(models::archive_suffix.address, ".WAD");
    // The names a model's animation file is looked up by: the model's name
    // and one of these.
    text(models::template_anim_suffix.address, ".ANM");
    text(models::template_anim_suffix_2.address, ".AN2");
    for (const ButtonTable& t : button_tables) {
        for (uint32_t i = 0; i < t.entries; i++) {
            uint32_t value = 0;
            for (uint32_t bit = 0; bit < 4; bit++) value |= (i >> bit & 1) != 0 ? t.bits[bit] : 0;
            memory_.set_u32(t.table.address + 4 * i, value);
        }
    }
    // The scheduler's two display-list task records (the third is a copy of
    // the first made at every mode start).
    for (uint32_t task : {kernel::task_a.address, kernel::task_b.address}) {
        memory_.set_u32(task + sdk::os_task::type.offset, morvex::ultra::task_graphics);
    }
}

SyntheticCartridge& SyntheticCartridge::text(uint32_t address, const std::string& value) {
    std::vector<uint8_t> data(value.begin(), value.end());
    data.push_back(0);
    memory_.write_bytes(address, data);
    return *this;
}

SyntheticCartridge& SyntheticCartridge::mode(uint16_t mode, uint32_t runner) {
    const uint32_t entry = kernel::mode_table.address + mode * kernel::mode_entry::size;
    memory_.set_u32(entry + kernel::mode_entry::runner.offset, names(runner));
    // Every mode lights its player models with the same white light from above.
    if (lighting_ == 0) {
        lighting_ = reserve(models::stage_lighting::size);
        for (uint32_t c = 0; c < 3; c++) memory_.set_u8(lighting_ + models::stage_lighting::colour_1.offset + c, 200);
        memory_.set_u32(lighting_ + models::stage_lighting::direction_1.offset + 4, static_cast<uint32_t>(-1000));
    }
    memory_.set_u32(entry + kernel::mode_entry::lighting.offset, lighting_);
    for (uint32_t c = 0; c < 3; c++) memory_.set_u8(entry + kernel::mode_entry::ambient.offset + c, 60);
    return *this;
}

SyntheticCartridge& SyntheticCartridge::mode_colours(uint16_t mode, std::array<uint8_t, 3> clear,
                                                     std::array<uint8_t, 3> fog) {
    const uint32_t entry = kernel::mode_table.address + mode * kernel::mode_entry::size;
    const uint32_t clear_fields[] = {kernel::mode_entry::clear_red.offset, kernel::mode_entry::clear_green.offset,
                                     kernel::mode_entry::clear_blue.offset};
    const uint32_t fog_fields[] = {kernel::mode_entry::fog_red.offset, kernel::mode_entry::fog_green.offset,
                                   kernel::mode_entry::fog_blue.offset};
    for (uint32_t c = 0; c < 3; c++) {
        memory_.set_u8(entry + clear_fields[c], clear[c]);
        memory_.set_u8(entry + fog_fields[c], fog[c]);
    }
    return *this;
}

uint32_t SyntheticCartridge::reserve(uint32_t bytes) {
    const uint32_t at = free_;
    free_ = (free_ + bytes + 15) & ~15u;
    if (free_ > spare_end) throw std::length_error("the synthetic image's spare bytes are used up");
    return at;
}

uint32_t SyntheticCartridge::string(const std::string& value) {
    const uint32_t at = reserve(static_cast<uint32_t>(value.size()) + 1);
    text(at, value);
    return at;
}

SyntheticCartridge& SyntheticCartridge::ui_template(uint32_t address, uint32_t task, int16_t priority,
                                                    const std::string& image) {
    namespace element = kernel::ui_element_template;
    memory_.set_u32(address + element::task.offset, task != 0 ? names(task) : 0);
    memory_.set_u16(address + element::priority.offset, static_cast<uint16_t>(priority));
    memory_.set_u32(address + element::name.offset, string(image));
    return *this;
}

std::vector<uint8_t> SyntheticCartridge::file(
    const std::function<uint32_t(morvex::test::Rdram&, uint32_t)>& write) {
    const uint32_t end = write(memory_, file_scratch);
    std::vector<uint8_t> bytes(end - file_scratch);
    memory_.read_bytes(file_scratch, bytes);
    std::vector<uint8_t> zeros(bytes.size(), 0);
    memory_.write_bytes(file_scratch, zeros);
    return bytes;
}

uint32_t SyntheticCartridge::names(uint32_t function) {
    named_.push_back(function);
    return function;
}

std::vector<uint8_t> SyntheticCartridge::model_file(const ModelFile& model) {
    return file([&](morvex::test::Rdram& memory, uint32_t at) { return write_model_file(memory, at, model).end; });
}

SyntheticCartridge& SyntheticCartridge::add_folder(const std::string& folder) {
    const bool present =
        std::any_of(folders_.begin(), folders_.end(), [&](const WadFolder& f) { return f.name == folder; });
    if (!present) folders_.push_back(WadFolder{folder, {}});
    return *this;
}

SyntheticCartridge& SyntheticCartridge::add_file(const std::string& folder, WadFile file) {
    add_folder(folder);
    auto it = std::find_if(folders_.begin(), folders_.end(), [&](const WadFolder& f) { return f.name == folder; });
    it->files.push_back(std::move(file));
    return *this;
}

std::vector<uint8_t> SyntheticCartridge::bytes() const {
    std::vector<uint8_t> section(section_end - section_ram);
    memory_.read_bytes(section_ram, section);
    const std::vector<uint8_t> archive = build_wad(folders_);
    morvex::test::CartridgeBuilder cartridge(std::max<uint32_t>(boot_copy_end, root_archive_offset + archive.size()));
    cartridge.name("QUELL MAR").entry(section_ram);
    cartridge.place(section_rom, section);
    cartridge.place(root_archive_offset, archive);
    return cartridge.bytes();
}

} // namespace quellmar::test
