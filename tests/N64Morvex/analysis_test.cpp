// Jump-table analysis on hand-assembled dispatch sequences.

#include <gtest/gtest.h>

#include <cstring>

#include "N64Morvex/analysis.h"
#include "N64Morvex/live_recompiler_init.h"

namespace {

using namespace N64Morvex;

// Encoders for the few instructions the sequences need.
constexpr uint32_t lui(int rt, uint32_t imm) { return 0x3C000000u | rt << 16 | (imm & 0xFFFF); }
// Immediates are masked to 16 bits, so -8 encodes as 0xFFF8. Passing register 0 selects $zero.
constexpr uint32_t addiu(int rt, int rs, int32_t imm) { return 0x24000000u | rs << 21 | rt << 16 | (imm & 0xFFFF); }
constexpr uint32_t addu(int rd, int rs, int rt) { return uint32_t(rs) << 21 | rt << 16 | rd << 11 | 0x21; }
constexpr uint32_t or_(int rd, int rs, int rt) { return uint32_t(rs) << 21 | rt << 16 | rd << 11 | 0x25; }
constexpr uint32_t lw(int rt, int32_t imm, int rs) { return 0x8C000000u | rs << 21 | rt << 16 | (imm & 0xFFFF); }
constexpr uint32_t sw(int rt, int32_t imm, int rs) { return 0xAC000000u | rs << 21 | rt << 16 | (imm & 0xFFFF); }
// jr is the SPECIAL opcode with function code 8.
constexpr uint32_t jr(int rs) { return uint32_t(rs) << 21 | 8; }
// sll(t7, t7, 0) still writes t7, so the shape cases use it as a rewrite of the jump register.
constexpr uint32_t sll(int rd, int rt, int sa) { return uint32_t(rt) << 16 | rd << 11 | sa << 6; }
// The all-zero word is sll $zero, $zero, 0.
constexpr uint32_t nop = 0;

// Register numbers for the encoders.
constexpr int v0 = 2, v1 = 3, t0 = 8, t1 = 9, t2 = 10, t6 = 14, t7 = 15, gp = 28, sp = 29, ra = 31;
constexpr uint32_t base = 0x80000000;

// On a little-endian host, 0x12345678 is stored as bytes 12 34 56 78 and read back as 0x78563412,
// the form function.words holds.
uint32_t big_endian_in_memory(uint32_t value) {
    // The image holds big-endian bytes; a word read from it in host order.
    uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    uint32_t stored;
    std::memcpy(&stored, bytes, 4);
    return stored;
}

struct Analysis {
    bool ok = false;
    FunctionStats stats;
    std::string out, err;
};

// One section at `base` holding `code` (the function) followed by `data`;
// `section_words` limits the section (0: code and data), the image keeps all.
Analysis analyze(const std::vector<uint32_t>& code, const std::vector<uint32_t>& data, size_t section_words = 0,
                 std::optional<uint32_t> got_address = std::nullopt) {
    live_recompiler_init();
    Context context;
    std::vector<uint32_t> all = code;
    all.insert(all.end(), data.begin(), data.end());
    // The image holds each word as big-endian bytes: first the code, then the data.
    for (uint32_t word : all) {
        for (int shift = 24; shift >= 0; shift -= 8) context.rom.push_back(uint8_t(word >> shift));
    }
    Section section;
    section.ram_addr = base;
    // With section_words set to 0, the section holds everything. For example, canonical plus
    // three_entries is 12 words, or 0x30 bytes.
    section.size = uint32_t(4 * (section_words ? section_words : all.size()));
    section.got_address = got_address;
    context.sections.push_back(section);
    Function function;
    function.vram = base;
    function.name = "f";
    for (uint32_t word : code) function.words.push_back(big_endian_in_memory(word));
    context.functions.push_back(function);

    std::vector<mips::Instruction> instructions;
    // Instructions are built from the host-order words, each at base + 4 * i.
    for (size_t i = 0; i < code.size(); i++) instructions.emplace_back(code[i], base + 4 * uint32_t(i));

    Analysis result;
    // Both streams are captured: stack-offset errors appear on stderr and sizing failures on
    // stdout, as the tests below expect.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result.ok = analyze_function(context, context.functions[0], instructions, result.stats);
    result.err = testing::internal::GetCapturedStderr();
    result.out = testing::internal::GetCapturedStdout();
    return result;
}

// lui/addu/lw/jr dispatch at 0..0xC, three case bodies at 0x14..0x1C, table at 0x20.
const std::vector<uint32_t> canonical = {
    lui(v0, 0x8000), addu(v0, v0, t6), lw(t7, 0x20, v0), jr(t7), nop, nop, nop, nop};
// The trailing 0 lies outside the function, so the table ends after three words.
const std::vector<uint32_t> three_entries = {base + 0x14, base + 0x18, base + 0x1C, 0};

TEST(Analysis, ReturnOnlyHasNoTables) {
    // A plain return through ra is not a table dispatch.
    Analysis a = analyze({jr(ra), nop}, {});
    EXPECT_TRUE(a.ok);
    EXPECT_TRUE(a.stats.jump_tables.empty());
}

TEST(Analysis, AbsoluteDispatchSequenceGivesOneSizedTable) {
    Analysis a = analyze(canonical, three_entries);
    ASSERT_TRUE(a.ok) << a.out << a.err;
    ASSERT_EQ(a.stats.jump_tables.size(), 1u);
    const JumpTable& table = a.stats.jump_tables[0];
    // lui sets the upper half to 0x8000, and lw adds 0x20, giving 0x80000020.
    EXPECT_EQ(table.vram, base + 0x20);
    EXPECT_EQ(table.addend_reg, uint32_t(t6));
    EXPECT_EQ(table.addu_vram, base + 4);
    EXPECT_EQ(table.lw_vram, base + 8);
    EXPECT_EQ(table.jr_vram, base + 0xC);
    // The section starts at image offset 0, so the table's image position is 0x80000020 - base =
    // 0x20.
    EXPECT_EQ(table.rom, 0x20u);
    EXPECT_EQ(table.section_index, 0u);
    // An absolute lui-based sequence reads no GOT slot.
    EXPECT_FALSE(table.got_offset);
    EXPECT_EQ(table.entries, (std::vector<uint32_t>{base + 0x14, base + 0x18, base + 0x1C}));
}

struct ShapeCase {
    const char* name;
    std::vector<uint32_t> code;
    bool has_table;
};

// Each function is eight words long; the table words follow at 0x20.
// clang-format off
const ShapeCase shapes[] = {
    {"lui_addiu_addu_lw0", {lui(v0, 0x8000), addiu(v0, v0, 0x20), addu(v0, v0, t6), lw(t7, 0, v0), jr(t7), nop, nop, nop},
     true},
    {"lui_addiu_addu_lw_offset", {lui(v0, 0x8000), addiu(v0, v0, 0x10), addu(v0, v0, t6), lw(t7, 0x10, v0), jr(t7), nop, nop, nop},
     false},
    {"two_addiu", {lui(v0, 0x8000), addiu(v0, v0, 0x10), addiu(v0, v0, 0x10), addu(v0, v0, t6), lw(t7, 0, v0), jr(t7), nop, nop},
     false},
    {"register_rewritten_before_jr", {lui(v0, 0x8000), addu(v0, v0, t6), lw(t7, 0x20, v0), sll(t7, t7, 0), jr(t7), nop, nop, nop},
     false},
    {"moved_with_addu_zero", {lui(v0, 0x8000), addu(v0, v0, t6), lw(t7, 0x20, v0), addu(t0, t7, 0), jr(t0), nop, nop, nop},
     true},
    {"moved_with_or_zero", {lui(v0, 0x8000), addu(v0, v0, t6), lw(t7, 0x20, v0), or_(t0, 0, t7), jr(t0), nop, nop, nop},
     true},
    {"addu_of_two_plain_registers", {lui(v0, 0x8000), addu(v0, v0, t6), lw(t7, 0x20, v0), addu(t0, t7, t1), jr(t0), nop, nop, nop},
     false},
    {"spilled_and_reloaded", {lui(v0, 0x8000), addu(v0, v0, t6), lw(t7, 0x20, v0), sw(t7, 16, sp), lw(t0, 16, sp), jr(t0), nop, nop},
     true},
    {"reloaded_from_other_slot", {lui(v0, 0x8000), addu(v0, v0, t6), lw(t7, 0x20, v0), sw(t7, 16, sp), lw(t0, 20, sp), jr(t0), nop, nop},
     false},
    {"index_added_first", {lui(v0, 0x8000), addu(v0, t6, v0), lw(t7, 0x20, v0), jr(t7), nop, nop, nop, nop}, true},
};
// clang-format on

class AnalysisShape : public testing::TestWithParam<ShapeCase> {};

// A table is found only when the shape matches one the analysis accepts. The list expects an addiu
// followed by a nonzero lw offset, and two addiu, to be refused, even though both reach
// 0x80000020.
TEST_P(AnalysisShape, FindsTheTableOnlyWhenTheSequenceHolds) {
    const ShapeCase& c = GetParam();
    // Eight words keep the table at 0x20, right after the code.
    ASSERT_EQ(c.code.size(), 8u);
    Analysis a = analyze(c.code, three_entries);
    EXPECT_TRUE(a.ok) << a.out << a.err;
    ASSERT_EQ(a.stats.jump_tables.size(), c.has_table ? 1u : 0u);
    if (c.has_table) {
        EXPECT_EQ(a.stats.jump_tables[0].vram, base + 0x20);
        EXPECT_EQ(a.stats.jump_tables[0].entries.size(), 3u);
        EXPECT_EQ(a.stats.jump_tables[0].addend_reg, uint32_t(t6));
    }
}

INSTANTIATE_TEST_SUITE_P(Analysis, AnalysisShape, testing::ValuesIn(shapes),
                         [](const auto& info) { return std::string(info.param.name); });

// Alignment is checked before sign: -6 reports bad alignment rather than a negative offset. Each
// message is expected on stderr, newline included.
TEST(Analysis, MalformedStackOffsetsFailWithTheirMessage) {
    const struct {
        uint32_t word;
        const char* message;
    } cases[] = {
        {sw(v0, 2, sp), "Invalid alignment on offset for sw to stack: 2\n"},
        {sw(v0, -8, sp), "Negative offset for sw to stack: -8\n"},
        {lw(v0, 6, sp), "Invalid alignment on offset for lw from stack: 6\n"},
        {lw(v0, -4, sp), "Negative offset for lw from stack: -4\n"},
        {sw(v0, -6, sp), "Invalid alignment on offset for sw to stack: -6\n"},
    };
    for (const auto& c : cases) {
        // Each bad stack access is followed by a return so that the function ends.
        Analysis a = analyze({c.word, jr(ra), nop}, {});
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.err, c.message);
    }
    // The largest offset grows the stack states without trouble.
    EXPECT_TRUE(analyze({sw(v0, 0x7FFC, sp), lw(v1, 0x7FFC, sp), jr(ra), nop}, {}).ok);
}

// Two loads from 0x80000020 feed two jr instructions. Sizing fails, and the message names the
// table and the first jr at 0xC.
TEST(Analysis, TwoDispatchesThroughOneTableFailTheSizing) {
    std::vector<uint32_t> code = {
        lui(v0, 0x8000), addu(v0, v0, t6), lw(t7, 0x20, v0), jr(t7), lw(t0, 0x20, v0), jr(t0), nop, nop};
    Analysis a = analyze(code, three_entries);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.out, "Failed to determine size of jump table at 0x80000020 for instruction at 0x8000000C\n");
}

// The second lw opens a table at 0x80000028, two words after the first one. That limits the first
// table to 2 entries, while the second runs to the 0 with 3.
TEST(Analysis, NextTableBoundsTheScan) {
    std::vector<uint32_t> code = {
        lui(v0, 0x8000), addu(v0, v0, t6), lw(t7, 0x20, v0), jr(t7), lw(t0, 0x28, v0), jr(t0), nop, nop};
    Analysis a = analyze(code, {base + 0x18, base + 0x1C, base + 0x14, base + 0x18, base + 0x1C, 0});
    ASSERT_TRUE(a.ok) << a.out;
    ASSERT_EQ(a.stats.jump_tables.size(), 2u);
    EXPECT_EQ(a.stats.jump_tables[0].entries.size(), 2u);
    EXPECT_EQ(a.stats.jump_tables[1].entries.size(), 3u);
    EXPECT_EQ(a.stats.jump_tables[1].jr_vram, base + 0x14);
}

// The function is eight words long, so base + 0x20 is one past its end. The table stops there, and
// the last word is never taken.
TEST(Analysis, EntriesMustBeCodeAddressesOfTheFunction) {
    // The function's own start is a valid entry; its end is not.
    Analysis a = analyze(canonical, {base, base + 0x1C, base + 0x20, base + 0x14});
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.stats.jump_tables[0].entries, (std::vector<uint32_t>{base, base + 0x1C}));

    // A table whose first word lies outside the function has no entries, and sizing fails.
    Analysis bad = analyze(canonical, {base - 4, base + 0x14});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.out, "Failed to determine size of jump table at 0x80000020 for instruction at 0x8000000C\n");
}

// A section of 10 words ends at 0x28, so only two of the table's words at 0x20 are inside it.
TEST(Analysis, TableReadsStopAtTheEndOfTheSection) {
    // Valid code addresses lie in the image beyond the section: they are not read.
    Analysis a = analyze(canonical, {base + 0x14, base + 0x18, base + 0x1C, base + 0x14}, 8 + 2);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.stats.jump_tables[0].entries.size(), 2u);

    // A table that no section holds is read from the whole image, at the
    // function's own distance between address and image position.
    Analysis outside = analyze(canonical, three_entries, 8);
    ASSERT_TRUE(outside.ok) << outside.out;
    EXPECT_EQ(outside.stats.jump_tables[0].entries.size(), 3u);
    EXPECT_EQ(outside.stats.jump_tables[0].section_index, 0u);
}

TEST(Analysis, TableInASectionOfItsOwnIsReadThereAndNamesIt) {
    // Code at 0x80000000 (image 0..0x20), the table's section at 0x80400000
    // (image 0x20..0x30): the compiler's read-only data, linked elsewhere.
    live_recompiler_init();
    // lui 0x8040 plus lw offset 4 puts the table at 0x80400004, the second word of the other
    // section.
    std::vector<uint32_t> code = {lui(v0, 0x8040), addu(v0, v0, t6), lw(t7, 4, v0), jr(t7), nop, nop, nop, nop};
    // The first data word sits at the section start, before the table, and is not part of it.
    std::vector<uint32_t> data = {0xDEADBEEF, base + 0x14, base + 0x18, 0};
    Context context;
    for (const auto* words : {&code, &data}) {
        for (uint32_t word : *words) {
            for (int shift = 24; shift >= 0; shift -= 8) context.rom.push_back(uint8_t(word >> shift));
        }
    }
    context.sections.resize(2);
    context.sections[0].ram_addr = base;
    context.sections[0].size = 0x20;
    context.sections[1].ram_addr = 0x80400000;
    // The table's image position is the section's image start 0x20 plus its offset 4, giving 0x24.
    context.sections[1].rom_addr = 0x20;
    context.sections[1].size = 0x10;
    Function function;
    function.vram = base;
    for (uint32_t word : code) function.words.push_back(big_endian_in_memory(word));
    std::vector<mips::Instruction> instructions;
    for (size_t i = 0; i < code.size(); i++) instructions.emplace_back(code[i], base + 4 * uint32_t(i));

    FunctionStats stats;
    ASSERT_TRUE(analyze_function(context, function, instructions, stats));
    ASSERT_EQ(stats.jump_tables.size(), 1u);
    const JumpTable& table = stats.jump_tables[0];
    EXPECT_EQ(table.vram, 0x80400004u);
    EXPECT_EQ(table.rom, 0x24u);
    EXPECT_EQ(table.section_index, 1u);
    EXPECT_EQ(table.entries, (std::vector<uint32_t>{base + 0x14, base + 0x18}));
}

TEST(Analysis, TableReachedThroughTheGlobalOffsetTable) {
    // lw t0,8(gp) / addu t0,t0,t1 / lw t2,0x10(t0) / addu t2,t2,gp / jr t2; the
    // GOT slot (at 0x80000100 + 8) holds 0x30, so the table is at 0x80000040
    // and its words are offsets from the GOT address.
    std::vector<uint32_t> code = {
        lw(t0, 8, gp), addu(t0, t0, t1), lw(t2, 0x10, t0), addu(t2, t2, gp), jr(t2), nop, nop, nop};
    // 59 data words plus 8 code words make an image of 67 words, up to 0x10C, which covers the GOT
    // slot at 0x108.
    std::vector<uint32_t> data(0x108 / 4 + 1 - 8, 0);
    uint32_t got = base + 0x100;
    // Data begins at image offset 0x20, so index 8 is at 0x40. Entries are stored as offsets from
    // the GOT, for example base + 0x14 - got.
    data[(0x40 - 0x20) / 4 + 0] = base + 0x14 - got;
    data[(0x40 - 0x20) / 4 + 1] = base + 0x18 - got;
    // Added to the GOT address, this word points outside the function, so the table ends after two
    // entries.
    data[(0x40 - 0x20) / 4 + 2] = 0x7FFFFFFF;
    // The slot at got + 8 is the one that lw 8(gp) reads.
    data[(0x108 - 0x20) / 4] = 0x30;
    Analysis a = analyze(code, data, 0, got);
    ASSERT_TRUE(a.ok) << a.out << a.err;
    ASSERT_EQ(a.stats.jump_tables.size(), 1u);
    const JumpTable& table = a.stats.jump_tables[0];
    EXPECT_EQ(table.vram, base + 0x40);
    // got_offset records the 8 from lw 8(gp), and the index register added to it is t1.
    EXPECT_EQ(table.got_offset, 8u);
    EXPECT_EQ(table.addend_reg, uint32_t(t1));
    EXPECT_EQ(table.entries, (std::vector<uint32_t>{base + 0x14, base + 0x18}));
}

} // namespace
