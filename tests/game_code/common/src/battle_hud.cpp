#include "game_test/battle_hud.h"

#include <string>
#include <vector>

#include "game_kernel/memory_map.h"
#include "game_modes/functions.h"
#include "game_modes/memory_map.h"
#include "game_test/battle_fighters.h"
#include "game_test/model_file_builder.h"

namespace quellmar::test {

namespace {

constexpr uint32_t hud_frames = 26;
constexpr uint32_t template_bytes = 20;
constexpr uint32_t place_bytes = 16;
constexpr uint32_t first_win_message = 12;
constexpr uint16_t display_frames = 30;
constexpr uint16_t call_fade_step = 32;
constexpr int32_t no_sound = -1;

// The bars' columns in the picture: the health worker places its drain
// quads 35 and 216 pixels right of them, so each bar sits that far right of
// its column on screen (its part's x offset 0).
constexpr uint32_t bar_column = 1;

// Ten shades of one ramp, handed out three steps apart, so that a digit one
// off (the next or the one before) stands farther from the right one than a
// window pixel's colour slack.
uint16_t digit_colour(uint32_t digit) {
    const uint32_t shade = 3 * digit % 10;
    return rgba5551(48 + 20 * shade, 232 - 16 * shade, 64 + 16 * shade);
}

void place(morvex::test::Rdram& memory, uint32_t address, HudPlace at) {
    memory.set_u32(address, static_cast<uint32_t>(at.x));
    memory.set_u32(address + 4, static_cast<uint32_t>(at.y));
}

// The HUD's four element templates (T1 to T4 of the game's data) with their
// first frames, and its nine places.
void install_elements(SyntheticCartridge& cartridge) {
    auto& memory = cartridge.memory();
    const uint32_t first_frames[4] = {0, hud_first_element_frame, 0, 0};
    for (uint32_t t = 0; t < 4; t++) {
        const uint32_t address = kernel::hud_templates.address + template_bytes * t;
        cartridge.ui_template(address, 0, 0x1000, "HUD");
        memory.set_u16(address, static_cast<uint16_t>(first_frames[t]));
    }
    const HudPlace places[9] = {hud_first_element,    hud_clock_tens,       hud_clock_units,
                                hud_side_elements[0], hud_side_elements[1], hud_first_markers[0],
                                hud_first_markers[1], hud_bars[0],          hud_bars[1]};
    for (uint32_t p = 0; p < 9; p++) place(memory, kernel::hud_positions.address + place_bytes * p, places[p]);
    for (uint32_t c = 0; c < 11; c++) {
        place(memory, kernel::hud_portraits_1.address + place_bytes * c, hud_portraits[0]);
        place(memory, kernel::hud_portraits_2.address + place_bytes * c, hud_portraits[1]);
    }
    memory.set_u16(modes::option_timer.address, clock_setting);
    memory.set_u16(modes::option_rounds.address, markers_per_player);
    // The drain quads' rows (the game writes only their x) and colour.
    for (uint32_t quad : {kernel::hud_drain_quad_1.address, kernel::hud_drain_quad_2.address}) {
        for (uint32_t v = 0; v < 8; v++) {
            const uint32_t vertex = quad + 16 * v;
            const uint32_t row = (v % 4) < 2 ? hud_bars[0].y : hud_bars[0].y + hud_bar_rows;
            memory.set_u16(vertex + 2, static_cast<uint16_t>(4 * row));
            for (uint32_t c = 0; c < 4; c++) memory.set_u8(vertex + 12 + c, drain_colour[c]);
        }
    }
    std::vector<BlockFrame> frames;
    for (uint32_t f = 0; f < hud_frames; f++) {
        const HudBlock block = hud_block(f);
        frames.push_back({block.width, block.height, block.colour});
    }
    frames[hud_bar_1_frame].left = frames[hud_bar_2_frame].left = bar_column;
    frames[hud_bar_1_frame].top = 14;
    frames[hud_bar_2_frame].top = 14 + hud_bar_rows;
    const BlockSprite hud = block_sprite("HUDPIC", frames);
    cartridge.add_file("BATTLE", {"HUDPIC", file_type::picture, picture_file(hud.picture)});
    cartridge.add_file("BATTLE", {"HUD", file_type::sprite, sprite_file(hud.sprite)});
}

} // namespace

// A flat band facing the default view, textured in shades of one colour.
ModelFile announcement(uint16_t colour) {
    constexpr int16_t w = message_half_width, top = message_top, bottom = message_bottom;
    ModelFile model;
    model.format = 2;
    model.nodes = {square_node({{{-w, top, 0}, {w, top, 0}, {-w, bottom, 0}, {w, bottom, 0}}})};
    model.textures = {patterned_texture(4)};
    model.colours_4bit = texture_palette(4, colour);
    return model;
}

namespace {

// Every announcement of the battle shows the call model; the winners'
// messages (from index 12) the win model, which waits hidden for its delay
// and then holds.
void install_announcements(SyntheticCartridge& cartridge) {
    auto& memory = cartridge.memory();
    namespace message = modes::hud_message_template;
    const uint32_t call_name = cartridge.string("MSG");
    const uint32_t win_name = cartridge.string("WIN");
    cartridge.text(modes::message_name_suffix.address, "M");
    for (uint32_t i = 0; i < modes::hud_message_table.size / message::size; i++) {
        const uint32_t entry = modes::hud_message_table.address + message::size * i;
        const bool win = i >= first_win_message;
        memory.set_u32(entry + message::name.offset, win ? win_name : call_name);
        memory.set_u16(entry + message::display_time.offset, display_frames);
        // The calls fade out and go; a winner's message holds.
        memory.set_u16(entry + message::fade_step.offset, win ? 0 : call_fade_step);
        memory.set_u32(entry + message::task.offset,
                       cartridge.names(win ? modes::address_of::func_80015CD8 : modes::address_of::func_80015D60));
        memory.set_u32(entry + message::sound.offset, static_cast<uint32_t>(no_sound));
    }
    // Animated models: they are drawn through their depth-sorted groups, with
    // the default view.
    const std::vector<uint8_t> animation = cartridge.file(write_holding_animation);
    cartridge.add_file("BATTLE", {"MSGM.ANM", file_type::offset_table, animation});
    cartridge.add_file("BATTLE",
                       {call_model_file, file_type::animated_model, cartridge.model_file(announcement(call_colour))});
    const std::vector<uint8_t> win = cartridge.model_file(announcement(win_colour));
    for (uint32_t side = 0; side < 2; side++) {
        for (const bool home : {true, false}) {
            cartridge.add_file(fighter_folder(side, home), {"WINM.ANM", file_type::offset_table, animation});
            cartridge.add_file(fighter_folder(side, home), {win_model_file, file_type::animated_model, win});
        }
    }
}

} // namespace

HudBlock hud_block(uint32_t frame) {
    if (frame < 10) return {8, 12, digit_colour(frame)};
    switch (frame) {
    case hud_first_element_frame: return {16, 8, rgba5551(176, 176, 176)};
    case hud_side_element_frame: return {8, 8, rgba5551(120, 0, 160)};
    case hud_marker_frame: return {6, 6, rgba5551(96, 96, 96)};
    case hud_marker_frame + 1: return {6, 6, rgba5551(248, 248, 0)};
    case hud_bar_2_frame: return {81, hud_bar_rows, rgba5551(240, 120, 0)};
    case hud_bar_1_frame: return {89, hud_bar_rows, rgba5551(240, 200, 40)};
    default: {
        const uint32_t k = frame - hud_portrait_frame;
        return {12, 12, rgba5551(40 + 20 * k, 40, 200 - 16 * k)};
    }
    }
}

void install_battle_hud(SyntheticCartridge& cartridge) {
    install_elements(cartridge);
    install_announcements(cartridge);
}

} // namespace quellmar::test
