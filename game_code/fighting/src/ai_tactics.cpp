// Carrying out a tactic: loading the next step that fits the fighter's state,
// playing the step's moves one per animation, moving on to the next step and
// closing the tactic.

#include "ai_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint16_t no_watch_function = 0xFFFF;
constexpr int16_t moves_end = -1;
constexpr int16_t same_row_forever = 257; // p +0xDBC from here on ends a tactic without 0x1000

// Step flags.
constexpr uint32_t step_guard = 0x400;
constexpr uint32_t step_guard_kind = 0x200;
constexpr uint32_t step_turned = 0x8;
constexpr uint32_t step_special = 0x4000;
constexpr uint32_t step_stances = 0x5;
constexpr uint32_t step_last = 0x8000;

// Whether a step's flags fit the fighter's playing state S and its state
// flags F.
bool step_fits(uint32_t flags, uint32_t s, uint32_t f) {
    if ((flags & fits_any_state) != 0) {
        return true;
    }
    if ((flags & step_guard) != 0 && (s & step_guard) != 0 && (flags & step_guard_kind) == (s & step_guard_kind) &&
        ((flags & step_turned) == 0 || (f & step_turned) != 0)) {
        return true;
    }
    return !((flags & step_special) != 0 && (s & step_special) != 0) && (flags & step_turned) == (f & step_turned) &&
           (flags & s & step_stances) != 0;
}

void set_flags2(uint8_t* rdram, uint32_t p, uint32_t value) { write(rdram, p, player_record::state_flags2, value); }
uint32_t flags2(uint8_t* rdram, uint32_t p) { return read(rdram, p, player_record::state_flags2); }

int16_t step_number_at(uint8_t* rdram, uint32_t cursor) { return read_s16(rdram, cursor); }

} // namespace

// ai_end_tactic (p): the tactic history moves on and nothing runs any more.
extern "C" void ai_end_tactic(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t ai = ai_of(p);
    write(rdram, ai, ai_state::older_tactic, read(rdram, ai, ai_state::previous_tactic));
    write(rdram, ai, ai_state::previous_tactic, read(rdram, ai, ai_state::tactic));
    write(rdram, ai, ai_state::tactic, 0);
    write(rdram, ai, ai_state::step_cursor, 0);
    write(rdram, ai, ai_state::move_cursor, 0);
    write(rdram, ai, ai_state::step_function, 0);
    write(rdram, p, player_record::auto_countdown, 0);
    uint32_t bits = flags2(rdram, p) & ~ai_tactic_bits;
    if ((read(rdram, p, player_record::state_flags) & state_holds_back) != 0) {
        bits |= ai_passive_end;
    }
    set_flags2(rdram, p, bits);
}

// ai_force_move (p, move): the tactic ends and the move runs as a tactic of
// its own.
extern "C" void ai_force_move(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint16_t move = static_cast<uint16_t>(a1(ctx));
    call_game(rdram, ctx, ai_end_tactic, p);
    set_flags2(rdram, p, flags2(rdram, p) | ai_running);
    call_game(rdram, ctx, player_apply_move, p, move, 1);
}

// ai_setup_action (p, its AI state): loads the first step from the cursor on
// that fits the fighter's state; v0 = 0 when the step list ends first (the
// tactic is then over). A cursor already at the list's end ends the tactic
// (the game would take the step before the first one).
extern "C" void ai_setup_action(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t ai = ai_of(p);
    const uint32_t q = opponent_of(rdram, p);
    int16_t number = step_number_at(rdram, read(rdram, ai, ai_state::step_cursor));
    while (number >= 0) {
        const int16_t position =
            read_s16(rdram, read(rdram, p, player_record::step_index) + 2u * static_cast<uint32_t>(number));
        const uint32_t step =
            read(rdram, p, player_record::step_data) + 2u * static_cast<uint32_t>(static_cast<int32_t>(position));
        const uint16_t function = read(rdram, step, step_record::function);
        write(rdram, ai, ai_state::step_function, function == no_watch_function ? 0 : read(rdram, step_functions[function]));
        write(rdram, ai, ai_state::step_param, read(rdram, step, step_record::param));
        const uint16_t flags = read(rdram, step, step_record::flags);
        write(rdram, ai, ai_state::step_flags, flags);
        write(rdram, ai, ai_state::move_cursor, step + step_record::size);
        if (step_fits(flags, my_state_flags(rdram, p), read(rdram, p, player_record::state_flags))) {
            write(rdram, ai, ai_state::opponent_health_seen, health_of(rdram, q));
            set_flags2(rdram, p,
                       (flags2(rdram, p) & ~ai_tactic_bits) | ai_running | ((flags & step_last) != 0 ? ai_last_step : 0));
            return_u32(ctx, 1);
            return;
        }
        const uint32_t cursor = read(rdram, ai, ai_state::step_cursor) + 2;
        write(rdram, ai, ai_state::step_cursor, cursor);
        number = step_number_at(rdram, cursor);
    }
    call_game(rdram, ctx, ai_end_tactic, p);
    return_u32(ctx, 0);
}

// ai_step_move (p): plays the step's next move; v0 = 1 when it was made. A
// refused move ends the tactic.
extern "C" void ai_step_move(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t ai = ai_of(p);
    const uint32_t cursor = read(rdram, ai, ai_state::move_cursor);
    if (cursor == 0 || read_s16(rdram, cursor) == moves_end) {
        return_u32(ctx, 0);
        return;
    }
    if (call_game(rdram, ctx, player_apply_move, p, read_u16(rdram, cursor), 1) == 0) {
        call_game(rdram, ctx, ai_end_tactic, p);
        return_u32(ctx, 0);
        return;
    }
    write(rdram, ai, ai_state::opponent_health_seen, health_of(rdram, opponent_of(rdram, p)));
    set_flags2(rdram, p, flags2(rdram, p) | ai_running);
    write(rdram, ai, ai_state::move_cursor, cursor + 2);
    return_u32(ctx, 1);
}

// ai_advance_step (p): the next move of the step, else the next step's first
// move; v0 = 0 when the tactic ended instead.
extern "C" void ai_advance_step(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t ai = ai_of(p);
    const bool held_back = (read(rdram, p, player_record::state_flags) & state_holds_back) != 0;
    const bool worn_out = read(rdram, p, player_record::turn_amount) >= same_row_forever &&
                          (read(rdram, ai, ai_state::tactic_flags) & fits_any_state) == 0;
    const bool left_row =
        read(rdram, p, player_record::combat_state) != read(rdram, read(rdram, p, player_record::row), transition_row::combat_state);
    if (!held_back && !worn_out && !left_row) {
        if (call_game(rdram, ctx, ai_step_move, p) != 0) {
            return_u32(ctx, 1);
            return;
        }
        const uint32_t cursor = read(rdram, ai, ai_state::step_cursor);
        if (cursor != 0 && step_number_at(rdram, cursor) != list_end && (flags2(rdram, p) & ai_last_step) == 0) {
            write(rdram, ai, ai_state::step_cursor, cursor + 2);
            if (step_number_at(rdram, cursor + 2) != list_end) {
                call_game(rdram, ctx, ai_setup_action, p, ai);
                return_u32(ctx, call_game(rdram, ctx, ai_step_move, p));
                return;
            }
        }
    }
    call_game(rdram, ctx, ai_end_tactic, p);
    return_u32(ctx, 0);
}
