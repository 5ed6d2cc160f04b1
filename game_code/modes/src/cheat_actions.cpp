// The actions the cheat table names: unlocking the hidden characters, an
// ending or the scripted scene for a chosen character, the computer's level,
// a one-player game, a chosen opponent and mode.

#include "menu_input.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint16_t ending_scene_mode = 34;
constexpr int16_t ending_opponent = 1;

void set_side(uint8_t* rdram, uint32_t side, uint8_t is_computer, uint8_t stage_owner) {
    write(rdram, settings_of(side), settings_record::is_computer, is_computer);
    write(rdram, settings_of(side), settings_record::stage_owner, stage_owner);
}

void request_one_player_game(uint8_t* rdram, morvex_context* ctx, uint32_t player) {
    call_game(rdram, ctx, func_800194E0, static_cast<uint32_t>(request_one_player) + player);
}

} // namespace

extern "C" void unlock_throde_kalvoris(uint8_t* rdram, morvex_context* ctx) {
    write(rdram, unlock_character_9, static_cast<uint8_t>(a1(ctx)));
    write(rdram, unlock_character_1, static_cast<uint8_t>(a2(ctx)));
}

// func_800201C4(character, player): the player as `character` against
// character 1, going to the ending scene.
extern "C" void func_800201C4(uint8_t* rdram, morvex_context* ctx) {
    const int16_t character = static_cast<int16_t>(a0(ctx));
    const uint32_t player = a1(ctx) & 1;
    set_mode_flags(rdram, mode_leave);
    next_mode(rdram, ending_scene_mode);
    write(rdram, settings_of(player), settings_record::character, character);
    set_side(rdram, player, 0, 0);
    write(rdram, settings_of(1 - player), settings_record::character, ending_opponent);
    set_side(rdram, 1 - player, 1, 1);
    request_one_player_game(rdram, ctx, player);
}

extern "C" void cheat_character_ending(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, func_800201C4, a1(ctx), a0(ctx));
}

extern "C" void func_80020298(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, func_800201C4, static_cast<uint32_t>(ending_opponent), a0(ctx));
    next_mode(rdram, scripted_scene_mode);
}

extern "C" void func_800202D0(uint8_t* rdram, morvex_context* ctx) {
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, settings_of(side), settings_record::ai_level, static_cast<uint16_t>(a1(ctx)));
    }
}

// func_800202F0(player): a one-player game for the player; the next mode is
// the one already chosen.
extern "C" void func_800202F0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx) & 1;
    set_side(rdram, 1 - player, 1, 1);
    set_side(rdram, player, 0, 0);
    write(rdram, new_match_flag, 1);
    clear_ladder_progress(rdram);
    set_mode_flags(rdram, mode_leave);
    request_one_player_game(rdram, ctx, player);
}

// func_800203A8(player, character, mode): the computer opponent and the mode
// taken when the current one ends.
extern "C" void func_800203A8(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx) & 1;
    write(rdram, settings_of(1 - player), settings_record::character, static_cast<int16_t>(a1(ctx)));
    write(rdram, settings_of(1 - player), settings_record::is_computer, 1);
    next_mode(rdram, static_cast<uint16_t>(a2(ctx)));
}
