/*
 * Builds the emulated world that the computer-fighter tests run in. The set-up maps each watch
 * function to its guest address, fills the first sixteen slots of the step-function table, answers
 * the move and selector calls with fixed results, and fills both fighters' rows. install_ai then
 * serializes an AiData into the player's file region as 16-bit words: steps and their index,
 * tactic step lists, tactic records, and strategies and their index. It points the player record
 * at each block and keeps each record's address for the lookup methods. It must follow the set-up,
 * and a second call replaces the kept addresses.
 */
#include "ai_fixture.h"

#include <cstdio>

#include "game_sdk/memory_map.h"

namespace quellmar::test {

using namespace quellmar::fighting;

namespace {

// Pairs a guest address with the host function that runs when guest code calls that address.
struct Standing {
    uint32_t address;
    morvex_func_t* function;
};

// Every watch function at its address, and the test's table by number.
const Standing watch_functions[] = {
    {address_of::ai_step_approach, ai_step_approach},
    {address_of::ai_step_run, ai_step_run},
    {address_of::ai_step_retreat, ai_step_retreat},
    {address_of::ai_step_immediate, ai_step_immediate},
    {address_of::ai_step_timer, ai_step_timer},
    {address_of::ai_step_anim_half, ai_step_anim_half},
    {address_of::ai_step_timer_abort, ai_step_timer_abort},
    {address_of::ai_step_abort, ai_step_abort},
    {address_of::ai_step_move_wait, ai_step_move_wait},
    {address_of::ai_step_lay_down, ai_step_lay_down},
    {address_of::ai_step_block_release, ai_step_block_release},
    {address_of::ai_step_block_loop, ai_step_block_loop},
    {address_of::ai_step_stand_block_try, ai_step_stand_block_try},
    {address_of::ai_step_stand_impact, ai_step_stand_impact},
    {address_of::ai_step_stand_block_exit, ai_step_stand_block_exit},
    {address_of::ai_step_crouch_block_exit, ai_step_crouch_block_exit},
    // Reached only by address.
    {address_of::ai_step_crouch_block_try, ai_step_crouch_block_try},
    {address_of::ai_step_crouch_impact, ai_step_crouch_impact},
    {address_of::ai_step_counter_def_stand, ai_step_counter_def_stand},
    {address_of::ai_step_counter_agg_stand, ai_step_counter_agg_stand},
    {address_of::ai_step_counter_def_crouch, ai_step_counter_def_crouch},
    {address_of::ai_step_counter_agg_crouch, ai_step_counter_agg_crouch},
};

// Writes 16-bit words one after another into RDRAM, moving its cursor two bytes per word;
// install_ai lays out every block with it.
class Writer {
public:
    Writer(morvex::test::Rdram& memory, uint32_t at) : memory_(memory), at_(at) {}
    uint32_t here() const { return at_; }
    // Rounds the cursor up to a multiple of four, so 0x80380006 becomes 0x80380008, while an
    // already aligned cursor stays put.
    void align() { at_ = (at_ + 3u) & ~3u; }
    void u16(uint16_t v) {
        memory_.set_u16(at_, v);
        at_ += 2;
    }
    // Writes the two's-complement bit pattern, so -1 is stored as 0xFFFF.
    void s16(int16_t v) { u16(static_cast<uint16_t>(v)); }

private:
    morvex::test::Rdram& memory_;
    uint32_t at_;
};

} // namespace

// Computes in 32-bit wrap-around arithmetic. For seed 1, x is 4, (4 + 2) * (4 + 3) is 42, and 42
// >> 2 gives 10. The tests use it to predict the random part of the decision timer.
uint32_t random_after(uint32_t seed) {
    const uint32_t x = 4 * seed;
    return ((x + 2) * (x + 3)) >> 2;
}

void AiFixture::SetUp() {
    FighterFixture::SetUp();
    for (const Standing& s : watch_functions) {
        // Each function is stood at its address, so a guest call to that address runs the host
        // code.
        stand_at({{s.address, s.function}});
    }
    // Only the first sixteen watch functions get table slots, numbered in the order the Watch enum
    // lists them; the six after them are reached only by address.
    for (uint32_t n = 0; n < 16; n++) {
        memory.set_u32(step_functions[n].address, watch_functions[n].address);
    }
    // By default moves are made and forced moves succeed, while the back-turned check and the
    // default-transition selector both return 0. Tests override these per case.
    callee_fakes().on("player_apply_move", [this](uint8_t*, morvex_context* c) { c->r2 = refuse_moves ? 0 : 1; });
    callee_fakes().on("player_force_move", [](uint8_t*, morvex_context* c) { c->r2 = 1; });
    callee_fakes().on("player_check_func_2", [](uint8_t*, morvex_context* c) { c->r2 = 0; });
    callee_fakes().on("ai_select_transition", [](uint8_t*, morvex_context* c) { c->r2 = 0; });
    set_computer(0, true);
    for (uint32_t i = 0; i < 2; i++) {
        // Filling each 0x40-byte row with 0xFF leaves every reaction and own strategy at 255
        // (none) before the combat-state word is cleared. Fighter 0 plays character 3 and fighter
        // 1 plays character 7.
        for (uint32_t b = 0; b < 0x40; b++) memory.set_u8(row(i) + b, 0xFF);
        set(row(i), transition_row::combat_state, 0);
        set(fighter[i].p, player_record::row, row(i));
        set(fighter[i].object, game_object::health, 100);
        set(fighter[i].p, player_record::character, static_cast<int16_t>(i == 0 ? computer_character : 7));
    }
    // A fixed seed makes every random draw repeat, and a distance of 1000 lies inside the default
    // tactic range of 0 to 10000.
    set_seed(0x1234567);
    set_distance(1000);
}

void AiFixture::install_ai(uint32_t player, const AiData& data) {
    const uint32_t p = fighter[player].p;
    Writer out(memory, ai_files[player]);
    // Steps: u16 words, and their positions in words.
    const uint32_t step_data = out.here();
    std::vector<uint32_t> positions;
    step_records[player].clear();
    for (const AiStep& s : data.steps) {
        // Positions count 16-bit words from the block's start. A step with two moves takes three
        // header words, two move words and the 0xFFFF end, so the next step sits at position 6,
        // which is 12 bytes on.
        positions.push_back((out.here() - step_data) / 2);
        step_records[player].push_back(out.here());
        out.u16(s.function);
        out.s16(s.param);
        out.u16(s.flags);
        for (uint16_t m : s.moves) out.u16(m);
        out.u16(0xFFFF);
    }
    // Each block starts on a four-byte boundary.
    out.align();
    const uint32_t step_index = out.here();
    // The step index holds one word per step, giving that step's position, in step order.
    for (uint32_t position : positions) out.u16(static_cast<uint16_t>(position));
    out.align();
    // Tactic step lists, each ended by -1.
    const uint32_t tactic_steps = out.here();
    std::vector<uint32_t> list_positions;
    tactic_lists[player].clear();
    for (const AiTactic& t : data.tactics) {
        // A list such as {0, 1, 0} takes four words including its -1, so its end marker sits six
        // bytes after its start.
        list_positions.push_back((out.here() - tactic_steps) / 2);
        tactic_lists[player].push_back(out.here());
        for (int16_t s : t.steps) out.s16(s);
        out.s16(-1);
    }
    out.align();
    const uint32_t tactics = out.here();
    tactic_records[player].clear();
    // Each tactic record is six words (twelve bytes): list position, levels, nearest, farthest,
    // flags and a zero. Because each record is twelve bytes, the block keeps four-byte alignment,
    // so the strategies need no align before them.
    for (uint32_t k = 0; k < data.tactics.size(); k++) {
        const AiTactic& t = data.tactics[k];
        tactic_records[player].push_back(out.here());
        out.s16(static_cast<int16_t>(list_positions[k]));
        out.u16(t.levels);
        out.s16(t.nearest);
        out.s16(t.farthest);
        out.u16(t.flags);
        out.u16(0);
    }
    // Strategies: four header words, then the tactic entries ended by -1.
    const uint32_t strategy_data = out.here();
    std::vector<uint32_t> strategy_positions;
    strategy_records[player].clear();
    for (const AiStrategy& s : data.strategies) {
        // Strategy positions count words from strategy_data, just as the step positions count from
        // step_data.
        strategy_positions.push_back((out.here() - strategy_data) / 2);
        strategy_records[player].push_back(out.here());
        out.u16(s.flags);
        out.s16(s.base);
        out.s16(0);
        out.s16(s.level_offset);
        for (uint16_t t : s.tactics) out.u16(t);
        out.s16(-1);
    }
    out.align();
    const uint32_t strategy_index = out.here();
    for (uint32_t position : strategy_positions) out.u16(static_cast<uint16_t>(position));

    set(p, player_record::step_data, step_data);
    set(p, player_record::step_index, step_index);
    set(p, player_record::tactic_steps, tactic_steps);
    set(p, player_record::tactic_records, tactics);
    set(p, player_record::strategy_data, strategy_data);
    set(p, player_record::strategy_index, strategy_index);
    set(p, player_record::tactic_count, static_cast<int16_t>(data.tactics.size()));
    set(p, player_record::strategy_count, static_cast<int16_t>(data.strategies.size()));
}

// at() throws std::out_of_range for any index that install_ai did not write.
uint32_t AiFixture::tactic(uint32_t player, uint32_t index) const { return tactic_records[player].at(index); }
uint32_t AiFixture::strategy(uint32_t player, uint32_t index) const { return strategy_records[player].at(index); }
uint32_t AiFixture::tactic_list(uint32_t player, uint32_t index) const { return tactic_lists[player].at(index); }
uint32_t AiFixture::step_record(uint32_t player, uint32_t index) const { return step_records[player].at(index); }

void AiFixture::set_reaction(uint32_t player, uint8_t strategy, uint32_t character) {
    // There is one reaction byte per opposing character, at the reaction field's offset plus the
    // character number.
    memory.set_u8(row(player) + transition_row::reaction_strategy.offset + character, strategy);
}

void AiFixture::set_own(uint32_t player, uint8_t strategy) {
    memory.set_u8(row(player) + transition_row::self_strategy.offset, strategy);
}

void AiFixture::set_level(uint32_t player, uint16_t level) {
    memory.set_u16(settings(player) + modes::player_settings_record::ai_level.offset, level);
}

void AiFixture::set_distance(int32_t distance) {
    memory.set_u32(models::pair_distance.address, static_cast<uint32_t>(distance));
}

void AiFixture::set_my_flags(uint32_t player, uint32_t flags) {
    // Writes through the combat-state pointer held in the player record, so that pointer must
    // already be set.
    memory.set_u32(field(fighter[player].p, player_record::combat_state_rec) + combat_state_record::flags.offset,
                   flags);
}

void AiFixture::set_state_flags(uint32_t player, uint32_t flags) { set(fighter[player].p, player_record::state_flags, flags); }
void AiFixture::set_flags2(uint32_t player, uint32_t flags) { set(fighter[player].p, player_record::state_flags2, flags); }
uint32_t AiFixture::flags2(uint32_t player) { return field(fighter[player].p, player_record::state_flags2); }

void AiFixture::set_seed(uint32_t seed) { memory.set_u32(sdk::gu_random_seed.address, seed); }
// Reads the seed and computes the next value without storing anything back.
uint32_t AiFixture::peek_random() const { return random_after(memory.u32(sdk::gu_random_seed.address)); }

std::string AiFixture::move(uint32_t player, uint16_t number) {
    char text[64];
    // Builds the text the recording fake gives for a player_apply_move call: the player record's
    // address and the move number in hex, then 1. Move 98, for example, prints as 62.
    std::snprintf(text, sizeof text, "player_apply_move(%X,%X,1)", player_records.address + player_record::size * player,
                  number);
    return text;
}

std::string AiFixture::forced(uint32_t player, uint16_t number) {
    char text[64];
    // Same text layout as move(), for player_force_move calls.
    std::snprintf(text, sizeof text, "player_force_move(%X,%X,1)", player_records.address + player_record::size * player,
                  number);
    return text;
}

} // namespace quellmar::test
