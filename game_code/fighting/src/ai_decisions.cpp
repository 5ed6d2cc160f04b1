// The computer opponent's decision: a strategy for the situation (a reaction
// to the opponent, or the fighter's own), the tactics of it that suit the
// distance, the level and the fighter's state, one of them at random; and the
// fallback moves when none suits.

#include <array>

#include "ai_records.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

// The game collects the candidates in a buffer of 102 entries on its stack;
// candidates beyond it are not taken (the game would write past the buffer).
constexpr uint32_t candidate_capacity = 102;

constexpr int32_t window_slack = 200;
constexpr int32_t fallback_distance = 800;
constexpr uint32_t slow_levels = 4; // levels below this step back or in with a wait

constexpr uint32_t tactic_not_repeated = 0x800;
constexpr uint32_t tactic_guards = 0x600;
constexpr uint32_t tactic_turned = 0x8;
constexpr uint32_t tactic_stances = 0x5;
constexpr uint32_t opponent_guards = 0x600;
constexpr uint32_t opponent_no_answer = 0x10000;
constexpr uint32_t near_fallback_blocked = 0x1FFF;

struct Candidates {
    std::array<uint32_t, candidate_capacity> tactics{};
    uint32_t count = 0;
};

bool eligible(uint8_t* rdram, uint32_t p, uint32_t tactic, int32_t distance) {
    const uint32_t ai = ai_of(p);
    if (read(rdram, tactic, tactic_record::nearest) > distance + window_slack ||
        read(rdram, tactic, tactic_record::farthest) < distance - window_slack) {
        return false;
    }
    const uint16_t level_bit = static_cast<uint16_t>(1u << ai_level_of(rdram, p));
    if ((read(rdram, tactic, tactic_record::level_mask) & level_bit) == 0) {
        return false;
    }
    const uint32_t flags = read(rdram, tactic, tactic_record::flags);
    if ((flags & tactic_not_repeated) != 0 &&
        (tactic == read(rdram, ai, ai_state::previous_tactic) || tactic == read(rdram, ai, ai_state::older_tactic))) {
        return false;
    }
    const uint32_t my = my_state_flags(rdram, p);
    const uint32_t turned = read(rdram, p, player_record::state_flags) & tactic_turned;
    return (flags & fits_any_state) != 0 || (flags & my & tactic_guards) != 0 ||
           ((flags & tactic_turned) == turned && (flags & my & tactic_stances) != 0);
}

Candidates scan(uint8_t* rdram, uint32_t p, uint32_t strategy) {
    Candidates found;
    const int32_t distance = read(rdram, models::pair_distance);
    const uint32_t tactics = read(rdram, p, player_record::tactic_records);
    for (uint32_t entry = strategy + strategy_tactics; read_s16(rdram, entry) != list_end; entry += 2) {
        const uint32_t tactic = tactics + tactic_record::size * (read_u16(rdram, entry) & 0xFFu);
        if (found.count < candidate_capacity && eligible(rdram, p, tactic, distance)) {
            found.tactics[found.count++] = tactic;
        }
    }
    return found;
}

struct Fallback {
    uint16_t move;
    uint32_t label;
    bool waits; // the step watches the move to its end
};

// No tactic suits: step in from afar, back off from near, or stand (turning
// now and then), each marked so that the far and near ones do not repeat.
uint32_t fallback_move(uint8_t* rdram, morvex_context* ctx, uint32_t p) {
    const uint32_t ai = ai_of(p);
    write(rdram, ai, ai_state::tactic, 0);
    const int32_t distance = read(rdram, models::pair_distance);
    const bool slow = ai_level_of(rdram, p) < slow_levels;
    const uint32_t marks = read(rdram, p, player_record::state_flags2);
    Fallback chosen{};
    uint32_t keep = 0, mark = 0;
    if (distance > fallback_distance && (marks & ai_fallback_far) == 0) {
        chosen = slow ? Fallback{45, label_far_slow.address, true} : Fallback{33, label_far.address, false};
        keep = ~(ai_fallback_near | ai_fallback_idle);
        mark = ai_fallback_far;
    } else if (distance < fallback_distance && (marks & near_fallback_blocked) == 0) {
        chosen = slow ? Fallback{300, label_near_slow.address, true} : Fallback{32, label_near.address, false};
        keep = ~(ai_fallback_far | ai_fallback_idle);
        mark = ai_fallback_near;
    } else {
        const bool turn = (call_game(rdram, ctx, guRandom) & 1) != 0 && (read(rdram, kernel::frame_counter) & 1) != 0;
        chosen = turn ? Fallback{293, label_idle_turn.address, false} : Fallback{292, label_idle.address, false};
        if (call_game(rdram, ctx, player_apply_move, p, chosen.move, 1) == 0) {
            return 0;
        }
        write(rdram, ai, ai_state::step_function, 0);
        write(rdram, p, player_record::state_flags2,
              (read(rdram, p, player_record::state_flags2) & ~(ai_fallback_far | ai_fallback_near)) | ai_fallback_idle);
    }
    if (mark != 0) {
        call_game(rdram, ctx, player_apply_move, p, chosen.move, 1);
        if (chosen.waits) {
            write(rdram, ai, ai_state::step_function, address_of::ai_step_move_wait);
        }
        write(rdram, p, player_record::state_flags2, (read(rdram, p, player_record::state_flags2) & keep) | mark);
    }
    call_game(rdram, ctx, str_copy, ai_label.address, chosen.label);
    write(rdram, ai, ai_state::move_cursor, 0);
    set_bits(rdram, p, player_record::state_flags2, ai_running);
    return 1;
}

// The first strategy that answers the situation: a reaction to the
// opponent's default stance after a block, the fighter's own, or a reaction
// to the opponent's row.
struct Choice {
    bool found = false;
    bool own = false;
    uint32_t strategy = 0;
};

Choice choose_strategy(uint8_t* rdram, morvex_context* ctx, uint32_t p) {
    GuestFrame frame(ctx, 0x20);
    const uint32_t out = frame.local(0x18);
    const int16_t state = read(rdram, p, player_record::combat_state);
    if ((read(rdram, p, player_record::state_flags) & state_holds_back) == 0 &&
        (state == state_after_block_high || state == state_after_block_low) &&
        call_game(rdram, ctx, ai_get_reaction_strategy, p, out, 1) != 0) {
        return {true, false, read_u32(rdram, out)};
    }
    if (call_game(rdram, ctx, ai_get_self_strategy, p, out) != 0) {
        return {true, true, read_u32(rdram, out)};
    }
    if (call_game(rdram, ctx, ai_get_reaction_strategy, p, out, 0) != 0) {
        return {true, false, read_u32(rdram, out)};
    }
    return {};
}

uint32_t reaction_to_row(uint8_t* rdram, morvex_context* ctx, uint32_t p) {
    GuestFrame frame(ctx, 0x20);
    const uint32_t out = frame.local(0x18);
    return call_game(rdram, ctx, ai_get_reaction_strategy, p, out, 0) != 0 ? read_u32(rdram, out) : 0;
}

// An own strategy that is passive leaves a human opponent in a guard state
// alone.
bool leaves_opponent_alone(uint8_t* rdram, uint32_t strategy, uint32_t q) {
    return (read(rdram, strategy, strategy_record::flags) & strategy_passive) != 0 &&
           (my_state_flags(rdram, q) & opponent_guards) != 0 && !is_computer(rdram, index_of(rdram, q)) &&
           (read(rdram, q, player_record::state_flags) & opponent_no_answer) == 0;
}

uint32_t decide(uint8_t* rdram, morvex_context* ctx, uint32_t p, bool noreact) {
    const uint32_t ai = ai_of(p);
    Choice choice = choose_strategy(rdram, ctx, p);
    if (!choice.found) {
        call_game(rdram, ctx, ai_end_tactic, p);
        return 0;
    }
    bool fallback = false;
    if (choice.own) {
        if (leaves_opponent_alone(rdram, choice.strategy, opponent_of(rdram, p))) {
            return 0;
        }
        fallback = !noreact;
    } else if (noreact) {
        return 0;
    }
    Candidates candidates = scan(rdram, p, choice.strategy);
    while (candidates.count == 0) {
        if (!fallback) {
            return noreact ? 0 : fallback_move(rdram, ctx, p);
        }
        fallback = false;
        choice.strategy = reaction_to_row(rdram, ctx, p);
        if (choice.strategy == 0) {
            write(rdram, ai, ai_state::tactic, 0);
            return 0;
        }
        candidates = scan(rdram, p, choice.strategy);
    }
    const uint32_t tactic = candidates.tactics[call_game(rdram, ctx, guRandom) % candidates.count];
    write(rdram, ai, ai_state::tactic, tactic);
    write(rdram, ai, ai_state::step_cursor,
          read(rdram, p, player_record::tactic_steps) +
              2u * static_cast<uint32_t>(static_cast<int32_t>(read(rdram, tactic, tactic_record::steps))));
    write(rdram, ai, ai_state::tactic_flags, read(rdram, tactic, tactic_record::flags));
    write(rdram, ai, ai_state::strategy, choice.strategy);
    if (call_game(rdram, ctx, ai_setup_action, p, ai) == 0) {
        return 0;
    }
    return call_game(rdram, ctx, ai_step_move, p) != 0 ? 1 : 0;
}

} // namespace

// ai_decide (p, no-reaction flag): v0 = 1 when a tactic or a fallback move was
// started. With the flag set no reaction strategy is used and no fallback
// move is played.
extern "C" void ai_decide(uint8_t* rdram, morvex_context* ctx) {
    return_u32(ctx, decide(rdram, ctx, a0(ctx), (a1(ctx) & 0xFF) != 0));
}
