// The computer opponent's difficulty: the level of a side, written into every
// strategy of the fighter's AI data as the offset to its level's variant.

#include "ai_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint16_t top_level = 7;
constexpr uint16_t max_set_up = 8; // increases by ai_max_difficulty (the level stops at 7)
constexpr int16_t level_not_applied = 0x7FFF;
constexpr uint32_t ladder_counted[] = {0, 2, 3, 4, 6, 7, 8, 10}; // characters 1, 5 and 9 are not

void set_level(uint8_t* rdram, uint32_t p, uint16_t level) {
    write(rdram, settings_of(index_of(rdram, p)), modes::player_settings_record::ai_level, level);
}

// Every strategy's level offset := `offset`, its level copy := its base.
void write_strategies(uint8_t* rdram, uint32_t p, int16_t offset) {
    const int16_t count = read(rdram, p, player_record::strategy_count);
    for (int32_t s = 0; s < count; s++) {
        const uint32_t strategy = strategy_at(rdram, p, s);
        write(rdram, strategy, strategy_record::level_offset, offset);
        write(rdram, strategy, strategy_record::level_copy, read(rdram, strategy, strategy_record::base));
    }
}

void suspend(uint8_t* rdram, uint32_t p) { write(rdram, p, player_record::state_flags2, ai_suspended); }

// Back to level 0, then `n` increases.
void raise_from_zero(uint8_t* rdram, morvex_context* ctx, uint32_t p, int32_t n) {
    set_level(rdram, p, 0);
    for (int32_t i = 0; i < n; i++) {
        call_game(rdram, ctx, ai_increase_difficulty, p);
    }
}

} // namespace

// ai_min_difficulty (p): level 0.
extern "C" void ai_min_difficulty(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    write_strategies(rdram, p, 0);
    call_game(rdram, ctx, ai_end_tactic, p);
    set_level(rdram, p, 0);
    suspend(rdram, p);
}

// ai_increase_difficulty (p): one level more, at most 7.
extern "C" void ai_increase_difficulty(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    uint16_t level = static_cast<uint16_t>(ai_level_of(rdram, p) + 1);
    if (level > top_level) {
        level = top_level;
    }
    set_level(rdram, p, level);
    write_strategies(rdram, p, static_cast<int16_t>(level));
    call_game(rdram, ctx, ai_end_tactic, p);
    suspend(rdram, p);
}

// ai_max_difficulty (p): level 7.
extern "C" void ai_max_difficulty(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    write_strategies(rdram, p, 0);
    call_game(rdram, ctx, ai_end_tactic, p);
    raise_from_zero(rdram, ctx, p, max_set_up);
    suspend(rdram, p);
}

// ai_apply_difficulty (p): the stored level again, on freshly loaded
// strategies; 0x7FFF counts as level 0.
extern "C" void ai_apply_difficulty(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    write_strategies(rdram, p, 0);
    call_game(rdram, ctx, ai_end_tactic, p);
    const int16_t stored = static_cast<int16_t>(ai_level_of(rdram, p));
    raise_from_zero(rdram, ctx, p, stored == level_not_applied ? 0 : stored);
    suspend(rdram, p);
}

// func_8001DFE4 (side): v0 = the ordinary opponents still unbeaten on the
// side's ladder, 0 to 8.
extern "C" void func_8001DFE4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t ladder = ladder_progress.address + ladder_progress_record::size * a0(ctx);
    uint32_t unbeaten = 0;
    for (const uint32_t character : ladder_counted) {
        if (read(rdram, ladder, ladder_progress_record::beaten[character]) == 0) {
            unbeaten++;
        }
    }
    return_u32(ctx, unbeaten);
}
