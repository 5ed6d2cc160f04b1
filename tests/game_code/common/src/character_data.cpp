/*
 * Lays out a character's data as a file in emulated memory and points a player record at it.
 * `write_character_file` leaves room for a 17-word offset table at the file start. It then writes
 * seventeen blocks through BlockWriter, each begun on a 4-byte boundary, and finally fills the
 * table with each block's offset from the file start. `attach_character` turns those offsets into
 * absolute addresses for the record's fields. `write_action` fills one entry of the action table
 * that every record is pointed at.
 */
#include "game_test/character_data.h"

#include "game_fighting/memory_map.h"

namespace quellmar::test {

using namespace quellmar::fighting;

namespace {

// Writes values one after another at base plus a running offset; offsets from `begin` and `end`
// are relative to base, so they are file-relative.
class BlockWriter {
public:
    BlockWriter(morvex::test::Rdram& memory, uint32_t base, uint32_t start) : memory_(memory), base_(base), at_(start) {}

    uint32_t begin() {
        // Rounds the offset up to a multiple of 4, e.g. 70 becomes 72 and 72 stays 72.
        at_ = (at_ + 3u) & ~3u;
        return at_;
    }
    void u8(uint8_t v) { memory_.set_u8(base_ + at_++, v); }
    void s16(int16_t v) {
        memory_.set_u16(base_ + at_, static_cast<uint16_t>(v));
        at_ += 2;
    }
    // Unsigned halfwords go through s16; the cast only reinterprets the bits.
    void u16(uint16_t v) { s16(static_cast<int16_t>(v)); }
    void u32(uint32_t v) {
        memory_.set_u32(base_ + at_, v);
        at_ += 4;
    }
    void bytes(const std::vector<uint8_t>& v) {
        for (uint8_t b : v) u8(b);
    }
    uint32_t end() const { return at_; }

private:
    morvex::test::Rdram& memory_;
    uint32_t base_;
    uint32_t at_;
};

// Fields go in a fixed order with zero halfwords in two slots, and the 32-bit flags word last.
void write_state(BlockWriter& out, const CombatState& s) {
    for (int16_t v : {s.first, s.last, s.active_first, s.active_last, s.animation}) out.s16(v);
    for (int16_t v : s.reactions) out.s16(v);
    for (int16_t v : {s.damage, s.sound_cues, s.trail_first, s.trail_end, s.projectile_list}) out.s16(v);
    out.s16(0);
    for (int16_t v : {s.camera_state, s.camera_start, s.depth_test_list}) out.s16(v);
    out.s16(0);
    out.u32(s.flags);
}

// A row is move, button, flags, a zero halfword, action, state, mask, one byte per reaction
// strategy, the self strategy byte and a closing zero halfword.
void write_row(BlockWriter& out, const TransitionRow& r) {
    out.s16(r.move);
    out.u16(r.button);
    out.u16(r.flags);
    out.s16(0);
    out.s16(r.action);
    out.s16(r.state);
    out.u16(r.mask);
    for (uint8_t strategy : r.reaction_strategy) out.u8(strategy);
    out.u8(r.self_strategy);
    out.u16(0);
}

} // namespace

CharacterFile write_character_file(morvex::test::Rdram& memory, uint32_t address, const CharacterData& data) {
    CharacterFile file;
    file.address = address;
    // Writing starts at 68 bytes, just past the 17-word offset table that is filled in at the end.
    BlockWriter out(memory, address, 17 * 4);
    auto& at = file.block_offsets;

    at[0] = out.begin();
    for (const Move& m : data.moves) {
        // Each move takes eight halfwords (16 bytes), with zeros in the first three slots and the
        // sixth.
        for (int16_t v : {int16_t{0}, int16_t{0}, int16_t{0}, m.chain_window, m.forward, int16_t{0}, m.delay,
                          m.countdown}) {
            out.s16(v);
        }
    }
    at[1] = out.begin();
    // Blocks 1, 5 and 6 start with an element count, which is why `attach_character` points the
    // record 4 bytes past their start.
    out.u32(static_cast<uint32_t>(data.rows.size()));
    for (const TransitionRow& r : data.rows) write_row(out, r);
    at[2] = out.begin();
    for (int16_t v : data.transitions) out.s16(v);
    at[3] = out.begin();
    // Each span is a signed first index and an unsigned count, 4 bytes in all.
    for (const DiversionSpan& s : data.diversion_spans) {
        out.s16(s.first);
        out.u16(s.count);
    }
    at[4] = out.begin();
    for (const Diversion& d : data.diversions) {
        for (int16_t v : {d.interposed, d.bound, d.target, d.start}) out.s16(v);
    }
    at[5] = out.begin();
    out.u32(static_cast<uint32_t>(data.states.size()));
    for (const CombatState& s : data.states) write_state(out, s);
    at[6] = out.begin();
    out.u32(static_cast<uint32_t>(data.sound_cues.size()));
    for (const auto& set : data.sound_cues) {
        for (uint8_t b : set) out.u8(b);
    }
    at[7] = out.begin();
    out.u32(data.block_7_word);
    at[8] = out.begin();
    for (int16_t v : data.move_table) out.s16(v);
    at[9] = out.begin();
    out.bytes(data.block_9);
    at[10] = out.begin();
    out.bytes(data.block_10);
    at[11] = out.begin();
    out.bytes(data.block_11);
    at[12] = out.begin();
    out.bytes(data.step_data);
    at[13] = out.begin();
    out.bytes(data.step_index);
    at[14] = out.begin();
    // Blocks 14 and 15 also start with a count word, but it is taken from the data fields, not
    // from the size of the byte vectors that follow.
    out.u32(data.tactic_count);
    out.bytes(data.tactics);
    at[15] = out.begin();
    out.u32(data.strategy_count);
    out.bytes(data.strategies);
    at[16] = out.begin();
    out.bytes(data.depth_tests);
    // The size is the end offset of the last block, relative to the file start, and is not rounded
    // up.
    file.size = out.end();
    // The table is written last because each offset is known only once its block has been placed.
    for (uint32_t i = 0; i < at.size(); i++) memory.set_u32(address + 4 * i, at[i]);
    return file;
}

void attach_character(morvex::test::Rdram& memory, uint32_t record, const CharacterFile& file) {
    // Absolute address of block n.
    const auto block = [&](uint32_t n) { return file.address + file.block_offsets[n]; };
    memory.set_u32(record + player_record::move_records.offset, block(0));
    memory.set_u32(record + player_record::transition_rows.offset, block(1) + 4);
    memory.set_u32(record + player_record::transition_list.offset, block(2));
    memory.set_u32(record + player_record::diversion_index.offset, block(3));
    memory.set_u32(record + player_record::diversion_records.offset, block(4));
    memory.set_u32(record + player_record::combat_states.offset, block(5) + 4);
    memory.set_u32(record + player_record::sound_cues.offset, block(6) + 4);
    memory.set_u32(record + player_record::move_table.offset, block(8));
    memory.set_u32(record + player_record::depth_test_lists.offset, block(16));
    // Every record gets the same action table rather than a block of this file; blocks 7 and 9 to
    // 15 are not attached.
    memory.set_u32(record + player_record::action_table.offset, action_table.address);
}

void write_action(morvex::test::Rdram& memory, int32_t index, const Action& action) {
    // The entry lies index times the record size past the table base, e.g. index 3 is 3 * size
    // bytes in.
    const uint32_t at = action_table.address + action_record::size * static_cast<uint32_t>(index);
    memory.set_u32(at + action_record::set_flags.offset, action.set);
    memory.set_u32(at + action_record::state_callback.offset, action.state);
    memory.set_u32(at + action_record::animation_mode.offset, action.animation);
    memory.set_u32(at + action_record::check.offset, action.check);
    memory.set_u32(at + action_record::keep_flags.offset, action.keep);
}

} // namespace quellmar::test
