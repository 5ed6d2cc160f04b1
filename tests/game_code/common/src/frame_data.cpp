#include "game_test/frame_data.h"

#include <bit>
#include <span>
#include <utility>

#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "morvex_test/vi_modes.h"

namespace quellmar::test {

namespace {

using Command = std::pair<uint32_t, uint32_t>;

constexpr uint32_t video_mode_ntsc = 0x80053110u; // the boot's NTSC mode record
constexpr uint32_t zbuffer = 0x8013F0C0u;         // where the mode set-up puts it
constexpr uint32_t kseg0 = 0x80000000u;

// Other-mode words (high half first) shared by the set-ups.
constexpr uint32_t tlut_rgba16 = 2u << 14;
constexpr uint32_t filter_bilinear = 2u << 12;
constexpr uint32_t convert_one = 6u << 9;
constexpr uint32_t no_dither = 3u << 6 | 3u << 4;
constexpr uint32_t perspective = 1u << 19;
constexpr uint32_t opaque_surface = 0x0F0A4000u;
constexpr uint32_t depth_compare_update = othermode_depth_compare | othermode_depth_update;
// One cycle, palette lookup in RGBA16, bilinear, perspective correction:
// the 3D parts of every frame, as one set-other-mode command.
constexpr Command three_d_modes = {0xEF000000u | tlut_rgba16 | filter_bilinear | convert_one | no_dither | perspective,
                                   opaque_surface | depth_compare_update};

constexpr uint32_t scissor_full = 0x005003C0u; // (320, 240) in 10.2
constexpr Command end_list = {0xB8000000u, 0};
constexpr Command pipe_sync = {0xE7000000u, 0};
constexpr Command shade_combine = {0xFCFFFFFFu, 0xFFFE793Cu};

// Every frame starts in copy mode with RGBA16 palettes, as the background
// layers and the 2D elements expect, with texels of alpha 0 left out.
const Command copy_setup[] = {
    pipe_sync,
    {0xED000000u, scissor_full},
    {0xBA001402u, 0x00200000u}, // cycle type copy
    {0xBA000E02u, tlut_rgba16},
    {0xBA000C02u, 0},           // point sampling
    {0xBA000903u, convert_one},
    {0xBA000402u, no_dither},   // colour and alpha dither off
    {0xBA001301u, 0},           // no perspective correction
    {0xB9000002u, 1},           // alpha compare against the threshold
    {0xB900031Du, opaque_surface},
    shade_combine,
    end_list,
};

void write_commands(morvex::test::Rdram& memory, uint32_t at, std::span<const Command> commands) {
    for (const Command& command : commands) {
        memory.set_u32(at, command.first);
        memory.set_u32(at + 4, command.second);
        at += 8;
    }
}

uint32_t write_viewport(SyntheticCartridge& cartridge, uint32_t at) {
    for (uint32_t i = 0; i < 3; i++) {
        cartridge.memory().set_u16(at + 2 * i, static_cast<uint16_t>(viewport_scale[i]));
        cartridge.memory().set_u16(at + 8 + 2 * i, static_cast<uint16_t>(viewport_scale[i]));
    }
    return at;
}

// The commands of a list placed in the cartridge's spare bytes, ended by a
// zero command as Turbo3D's RDP command lists are.
uint32_t rdp_commands(SyntheticCartridge& cartridge, std::span<const Command> commands) {
    const uint32_t at = cartridge.reserve(8 * static_cast<uint32_t>(commands.size() + 1));
    write_commands(cartridge.memory(), at, commands);
    return at;
}

// What every model node's Turbo3D objects are built with (the loaders' four
// tables): textured batches show their texels as they are, drawn opaque with
// the depth buffer.
void render_template(morvex::test::Rdram& memory, uint32_t table) {
    constexpr uint32_t texel_combine[2] = {0xFCFFFFFFu, 0xFFFCF279u};
    constexpr uint32_t depth_buffered = 1;
    memory.set_u32(table + models::render_template::combine[0].offset, texel_combine[0]);
    memory.set_u32(table + models::render_template::combine[1].offset, texel_combine[1]);
    memory.set_u32(table + models::render_template::render_mode.offset, opaque_surface | depth_compare_update);
    memory.set_u32(table + models::render_template::render_state.offset, depth_buffered);
    for (uint32_t c = 0; c < 4; c++) memory.set_u8(table + models::render_template::primitive_colour[c].offset, 255);
}

void object_state(SyntheticCartridge& cartridge, uint32_t state, uint32_t commands) {
    auto& memory = cartridge.memory();
    memory.set_u32(state + kernel::turbo3d_state::othermode.offset, three_d_modes.first);
    memory.set_u32(state + kernel::turbo3d_state::othermode.offset + 4, three_d_modes.second);
    memory.set_u32(state + kernel::turbo3d_state::rdp_commands.offset, commands);
}

} // namespace

std::vector<uint8_t> made_up_microcode(uint32_t address) {
    std::vector<uint8_t> bytes(microcode_bytes);
    for (uint32_t i = 0; i < microcode_bytes; i++) bytes[i] = static_cast<uint8_t>((address >> 8) * 29 + i * 11);
    return bytes;
}

void install_frame_data(SyntheticCartridge& cartridge) {
    auto& memory = cartridge.memory();
    for (uint32_t address : {standard_microcode_text, standard_microcode_data}) {
        memory.write_bytes(address, made_up_microcode(address));
    }
    for (uint32_t i = 0; i < morvex::test::ntsc_lan1_vi_mode.size(); i++) {
        memory.set_u32(video_mode_ntsc + 4 * i, morvex::test::ntsc_lan1_vi_mode[i]);
    }

    write_commands(memory, kernel::static_list_first.address, copy_setup);
    const uint32_t viewport = write_viewport(cartridge, cartridge.reserve(16));
    const Command three_d_setup[] = {
        pipe_sync,
        {0x03800010u, viewport - kseg0},
        {0xB6000000u, 0xFFFFFFFFu},
        {0xB7000000u, 0x2205u}, // depth buffer, shading (smooth), back faces culled
        {0xBA001402u, 0},       // one cycle
        {0xBA000C02u, filter_bilinear},
        {0xBA001301u, perspective},
        // For the ground, the frame's first 3D draw: it writes the depth the
        // models after it are hidden by, and compares none, since while a
        // spark plays the game keeps the frame before's depth buffer, where a
        // camera that moved back finds the old ground in front of the new.
        {0xB900031Du, opaque_surface | othermode_depth_update},
        shade_combine,
        {0xBB000000u, 0xFFFFFFFFu}, // texture off
        end_list,
    };
    write_commands(memory, kernel::static_list_last.address, three_d_setup);

    // Turbo3D: the global state names the images and the viewport; the
    // closing state's full sync ends the task's drawing.
    const uint32_t global = kernel::turbo3d_global_state.address;
    memory.set_u32(global + 8, three_d_modes.first);
    memory.set_u32(global + 12, three_d_modes.second);
    write_viewport(cartridge, global + 80);
    const Command images[] = {{0xFF10013Fu, 0x01000000u}, // colour image: segment 1
                              {0xFE000000u, zbuffer - kseg0},
                              {0xED000000u, scissor_full}};
    memory.set_u32(global + 96, rdp_commands(cartridge, images));
    object_state(cartridge, kernel::turbo3d_first_state.address, 0);
    const Command full_sync[] = {{0xE9000000u, 0}};
    object_state(cartridge, kernel::turbo3d_closing_state.address, rdp_commands(cartridge, full_sync));

    // The full-screen quads: screen corners in quarter pixels (untransformed
    // Turbo3D vertices), one set per framebuffer, and their two triangles.
    for (uint32_t set = 0; set < 2; set++) {
        for (uint32_t corner = 0; corner < 4; corner++) {
            const uint32_t vertex = kernel::screen_quads.address + 64 * set + 16 * corner;
            memory.set_u16(vertex, static_cast<uint16_t>(corner % 2 == 0 ? 0 : 4 * 320));
            memory.set_u16(vertex + 2, static_cast<uint16_t>(corner < 2 ? 0 : 4 * 240));
        }
    }
    const uint8_t triangles[] = {0, 1, 2, 0, 1, 3, 2, 0};
    memory.write_bytes(kernel::quad_triangles.address, triangles);

    // Depth-sorted groups whose centroid projects outside these bounds (in
    // normalised screen coordinates) are left out.
    memory.set_u64(models::screen_bound_lower.address, std::bit_cast<uint64_t>(-1.5));
    memory.set_u64(models::screen_bound_upper.address, std::bit_cast<uint64_t>(1.5));
    for (uint32_t table : {models::node_parameters_tmd.address, models::node_parameters_k4.address,
                           models::node_parameters_common.address, models::node_parameters_k3.address}) {
        render_template(memory, table);
    }
}

} // namespace quellmar::test
