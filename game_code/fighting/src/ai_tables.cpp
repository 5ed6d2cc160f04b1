// The computer opponent's tables from the character data file, its state
// cleared, and its difficulty set from the game kind, the stored level or the
// difficulty option.

#include "ai_records.h"
#include "character_files.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

namespace settings_record = modes::player_settings_record;

// When modes::game_request holds this value, set_difficulty ignores the stored level and the
// difficulty option. Player index 0 gets ai_max_difficulty and every other index gets
// ai_min_difficulty.
constexpr int16_t attract_demo = 30;
// Size of one tactic record, used to find where the step lists start. For example, 3 tactics put
// tactic_steps at tactics + 4 + 36.
constexpr uint32_t tactic_bytes = 12;

void set_difficulty(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t index) {
    const uint32_t settings = settings_of(index);
    if (read(rdram, modes::game_request) == attract_demo) {
        call_game(rdram, ctx, index == 0 ? ai_max_difficulty : ai_min_difficulty, p);
        return;
    }
    const int16_t option = read(rdram, modes::option_difficulty);
    // A stored level is applied once, because apply_ai_level is cleared right after. The
    // difficulty is reset to the minimum and then raised ai_level times, so a level of 2 gives two
    // ai_increase_difficulty calls. Under option 2, a stored level of 0 is first raised to 2.
    if (read(rdram, settings, settings_record::apply_ai_level) != 0) {
        if (option == 2 && read(rdram, settings, settings_record::ai_level) == 0) {
            write(rdram, settings, settings_record::ai_level, 2);
        }
        call_game(rdram, ctx, ai_min_difficulty, p);
        write(rdram, settings, settings_record::apply_ai_level, 0);
        for (uint32_t i = 0, n = read(rdram, settings, settings_record::ai_level); i < n; i++) {
            call_game(rdram, ctx, ai_increase_difficulty, p);
        }
        return;
    }
    // This path does not reset to the minimum first, so it builds on the fighter's current
    // difficulty. Under option 0, a result of 0 from func_8001DFE4 gives the maximum, 4 or 7 leave
    // the difficulty unchanged, and any other result gives one increase. Options 1 and 2 give one
    // increase, and any other option gives none.
    if (option == 0) {
        const uint32_t unbeaten = call_game(rdram, ctx, func_8001DFE4, index);
        if (unbeaten == 0) {
            call_game(rdram, ctx, ai_max_difficulty, p);
        } else if (unbeaten != 4 && unbeaten != 7) {
            call_game(rdram, ctx, ai_increase_difficulty, p);
        }
    } else if (option == 1 || option == 2) {
        call_game(rdram, ctx, ai_increase_difficulty, p);
    }
}

} // namespace

// load_ai_tables (character data file, player index).
extern "C" void load_ai_tables(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t file = a0(ctx);
    // Only the low 16 bits of a1 are used as the player index.
    const uint32_t index = static_cast<uint16_t>(a1(ctx));
    const uint32_t p = player_record_of(index);
    write(rdram, p, player_record::step_data, file_block(rdram, file, 12));
    write(rdram, p, player_record::step_index, file_block(rdram, file, 13));
    const uint32_t tactics = file_block(rdram, file, 14);
    // Block 14 starts with a 32-bit tactic count, and the records follow at +4.
    const uint32_t tactic_count = read_u32(rdram, tactics);
    write(rdram, p, player_record::tactic_records, tactics + 4);
    write(rdram, p, player_record::tactic_count, static_cast<int16_t>(tactic_count));
    write(rdram, p, player_record::tactic_steps, tactics + 4 + tactic_bytes * tactic_count);
    const uint32_t strategies = file_block(rdram, file, 15);
    const uint32_t strategy_count = read_u32(rdram, strategies);
    write(rdram, p, player_record::strategy_index, strategies + 4);
    write(rdram, p, player_record::strategy_count, static_cast<int16_t>(strategy_count));
    // The 16-bit strategy index is padded to an even count, so the data after it starts 4-byte
    // aligned. For example, a count of 5 takes 6 entries, putting the data at strategies + 4 + 12.
    write(rdram, p, player_record::strategy_data, strategies + 4 + 2 * ((strategy_count + 1) & ~1u));

    // The fighter starts with only ai_suspended set, no tactic, and both cursors at
    // empty_step_list. The controller is disabled before the difficulty is set.
    write(rdram, p, player_record::state_flags2, ai_suspended);
    write(rdram, p, player_record::tactic, 0);
    write(rdram, p, player_record::step_cursor, empty_step_list.address);
    write(rdram, p, player_record::move_cursor, empty_step_list.address);
    write(rdram, p, player_record::step_function, 0);
    write(rdram, p, player_record::step_param, 0);
    write(rdram, p, player_record::step_flags, 0);
    write(rdram, controller_of(index), kernel::controller_record::enabled, 0);
    set_difficulty(rdram, ctx, p, index);
}
