/*
 * Sets up a new round's shared words and makes each fighter's opening move. reset_arena sums
 * per-character table entries over the players, sets the pair angle and distance, empties the
 * replay ring and sets transition_lock, which make_opening_move clears only for player index 1.
 */
#include "round_start.h"

#include "fighter_records.h"

namespace quellmar::fighting {

namespace {

constexpr int32_t start_axis = 0x800;
constexpr int32_t start_distance = 1600;
constexpr uint16_t computer_opening = 0x11A;
constexpr uint16_t human_opening = 0x44;

// Each table holds one s16 per character, indexed by each player's settings character.
int32_t of_both(uint8_t* rdram, uint32_t table) {
    int32_t sum = 0;
    for (uint32_t i = 0; i < player_count; i++) {
        const int16_t character = read(rdram, settings_of(i), modes::player_settings_record::character);
        sum += read_s16(rdram, table + 2u * static_cast<uint32_t>(character));
    }
    return sum;
}

} // namespace

void reset_arena(uint8_t* rdram) {
    write(rdram, models::pair_min_distance, of_both(rdram, character_values.address));
    write(rdram, reach_sum, of_both(rdram, reach_values.address));
    write(rdram, models::pair_angle, start_axis);
    write(rdram, models::pair_distance, start_distance);
    write(rdram, replay_oldest, 0);
    write(rdram, replay_next, 0);
    write(rdram, replay_round_stamp, read(rdram, kernel::frame_counter));
    write(rdram, transition_lock, 1);
}

void make_opening_move(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t index) {
    const uint16_t move = is_computer(rdram, index) ? computer_opening : human_opening;
    call_game(rdram, ctx, player_apply_move, p, move, 0);
    if (index == 1) {
        write(rdram, transition_lock, 0);
    }
}

} // namespace quellmar::fighting
