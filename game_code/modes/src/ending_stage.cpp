// The stage of the two-part ending (modes 34 and 35): both fighters facing
// each other in their scene animations, and the fog and clear colours of a
// mode's table row.

#include "battle_setup.h"
#include "layers.h"
#include "mode_records.h"
#include "scene_setup.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint32_t facing_layout = 0;
// Used only in layout 0: when the other fighter is character 9, its x moves by -400; when it is
// character 2, by +1200.
constexpr int16_t moved_left_character = 9;
constexpr int16_t moved_right_character = 2;
constexpr int32_t left_shift = -400;
constexpr int32_t right_shift = 1200;
// Every other fighter gets object_unlit; this character, as the other fighter, does not.
constexpr int16_t self_lit_character = 6;
// The row of the mode table whose fog and clear colours the ending stage uses.
constexpr uint16_t colour_mode = 7;

// Names of the game's data.
constexpr StageLayers stage{0x80054208, -27, 0x8005420C, 8};
constexpr uint32_t projection = 0x80054210;

// Copies three consecutive ending_positions words into x, y and z. The owner takes words 0 to 2
// and the other fighter words 4 to 6.
void place(uint8_t* rdram, uint32_t object, uint32_t first_word) {
    for (uint32_t axis = 0; axis < 3; axis++) {
        write(rdram, object, game_object::position[axis], read(rdram, ending_positions[first_word + axis]));
    }
}

} // namespace

// func_8000965C (mode): that mode's fog range and colour and clear colour.
extern "C" void func_8000965C(uint8_t* rdram, morvex_context* ctx) {
    namespace mode_entry = kernel::mode_entry;
    // Only the low 16 bits select the row. For example, mode 7 reads the table base plus 7 times
    // the entry size.
    const uint32_t entry = kernel::mode_table.address + mode_entry::size * (a0(ctx) & 0xFFFF);
    write(rdram, kernel::fog_min, read(rdram, entry, mode_entry::fog_min));
    write(rdram, kernel::fog_max, read(rdram, entry, mode_entry::fog_max));
    write(rdram, kernel::fog_colour[0], read(rdram, entry, mode_entry::fog_red));
    write(rdram, kernel::fog_colour[1], read(rdram, entry, mode_entry::fog_green));
    write(rdram, kernel::fog_colour[2], read(rdram, entry, mode_entry::fog_blue));
    write(rdram, kernel::clear_colour[0], read(rdram, entry, mode_entry::clear_red));
    write(rdram, kernel::clear_colour[1], read(rdram, entry, mode_entry::clear_green));
    write(rdram, kernel::clear_colour[2], read(rdram, entry, mode_entry::clear_blue));
}

// func_800096D0 (u8 layout: 0 in mode 34, 1 in mode 35). The stage owner u
// stands at the first position, the other fighter v at the second.
extern "C" void func_800096D0(uint8_t* rdram, morvex_context* ctx) {
    // Only the low byte counts as the layout, so only 0 sets facing.
    const bool facing = (a0(ctx) & 0xFF) == facing_layout;
    const uint32_t u = read(rdram, settings_of(1), settings_record::stage_owner);
    const uint32_t v = 1u - u;
    call_game(rdram, ctx, spawn_player, 0);
    call_game(rdram, ctx, spawn_player, 1);
    mark_fighters(rdram, fighter_in_scene);

    const uint32_t owner = fighter_object(rdram, u);
    const uint32_t other = fighter_object(rdram, v);
    place(rdram, other, 4);
    place(rdram, owner, 0);
    const int16_t character = character_of(rdram, v);
    const bool shifted = facing && (character == moved_left_character || character == moved_right_character);
    // The shift is added after place. For example, a character 9 opponent ends at x =
    // ending_positions[4] - 400.
    if (facing && character == moved_left_character) {
        write(rdram, other, game_object::position[0], read(rdram, other, game_object::position[0]) + left_shift);
    } else if (facing && character == moved_right_character) {
        write(rdram, other, game_object::position[0], read(rdram, other, game_object::position[0]) + right_shift);
    }
    write(rdram, other, game_object::angles[1], facing_camera);
    // The owner turns toward the camera only when the opponent was shifted; otherwise it faces
    // away.
    write(rdram, owner, game_object::angles[1], shifted ? facing_camera : facing_away);
    if (character != self_lit_character) {
        set_bits(rdram, other, game_object::flags, object_unlit);
    }
    set_bits(rdram, owner, game_object::flags, object_unlit);
    prepare_scene_fighters(rdram);

    call_game(rdram, ctx, camera_orbit_init, read(rdram, models::camera_object));
    call_game(rdram, ctx, func_80007DB0, player_of(u), owner, ending_tag);
    call_game(rdram, ctx, func_80007DB0, player_of(v), other, ending_tag);
    set_display_flags(rdram, display_scene);

    // Stage layers, colours of row 7 and the projection all follow the owner u.
    create_stage_layers(rdram, ctx, stage, u);
    call_game(rdram, ctx, func_8000965C, colour_mode);
    call_game(rdram, ctx, func_8001B5B0, projection, u);
    write(rdram, round_end_flag, 1);
}
