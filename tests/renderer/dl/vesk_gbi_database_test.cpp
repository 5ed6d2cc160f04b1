/*
 * Checks the built-in microcode database: the instance records, plus the text and data segment
 * tables, each row of which is one (size, hash) pair and the records that share that segment.
 * rowOf turns a table into a record-to-row map and reports any record listed twice. The tests
 * require each record in exactly one row of each table and no repeated (size, hash) row.
 * Intersecting a record's text row with its data row must give back that record. Record, row,
 * distinct-size and per-family counts, and some variant flags, are pinned to fixed values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_gbi_database.h"

using namespace Vesk;

namespace {

// Maps each record to the one row that lists it; emplace keeps the first row, so a second listing
// only shows up through the expectation, which names the record.
std::map<const GBIInstance*, const GBISegment*> rowOf(std::span<const GBISegment> table) {
    std::map<const GBIInstance*, const GBISegment*> rows;
    for (const GBISegment& segment : table) {
        for (const GBIInstance* instance : segment.instances) {
            EXPECT_TRUE(rows.emplace(instance, &segment).second) << instance->name << " in two rows";
        }
    }
    return rows;
}

} // namespace

TEST(VeskGBIDatabase, EveryRecordIsInExactlyOneRowOfEachTable) {
    // Fixed counts: 110 records share 94 text rows and 105 data rows, so several records share a
    // row in each table.
    EXPECT_EQ(builtinInstances().size(), 110u);
    EXPECT_EQ(builtinTextSegments().size(), 94u);
    EXPECT_EQ(builtinDataSegments().size(), 105u);
    const auto textRows = rowOf(builtinTextSegments());
    const auto dataRows = rowOf(builtinDataSegments());
    for (const GBIInstance* instance : builtinInstances()) {
        EXPECT_EQ(textRows.count(instance), 1u) << instance->name;
        EXPECT_EQ(dataRows.count(instance), 1u) << instance->name;
    }
    // Each of the 110 records counts once and the map also holds exactly 110 keys, so no row lists
    // a record outside builtinInstances().
    EXPECT_EQ(textRows.size(), 110u);
    EXPECT_EQ(dataRows.size(), 110u);
}

TEST(VeskGBIDatabase, NoDuplicateRowsAndTheDistinctSizes) {
    // Both tables get the same checks: no repeated (size, hash) key and no empty row.
    for (auto table : {builtinTextSegments(), builtinDataSegments()}) {
        std::set<std::pair<uint32_t, uint64_t>> seen;
        for (const GBISegment& segment : table) {
            // Two rows may share a size or a hash, but not both.
            EXPECT_TRUE(seen.emplace(segment.size, segment.hash).second) << std::hex << segment.hash;
            EXPECT_FALSE(segment.instances.empty());
        }
    }
    std::set<uint32_t> textSizes, dataSizes;
    for (const GBISegment& s : builtinTextSegments()) textSizes.insert(s.size);
    for (const GBISegment& s : builtinDataSegments()) dataSizes.insert(s.size);
    // Only 32 text sizes and 10 data sizes across the rows, so the size alone leaves many rows
    // open and the hash must separate them.
    EXPECT_EQ(textSizes.size(), 32u);
    EXPECT_EQ(dataSizes.size(), 10u);
    EXPECT_EQ(*textSizes.rbegin(), 6352u);
    EXPECT_EQ(*dataSizes.rbegin(), 4032u);
}

TEST(VeskGBIDatabase, TextAndDataRowsTogetherNameOneRecord) {
    // Recognition picks the last record of the text row that the data row also
    // lists; every record must be what its own two rows resolve to.
    const auto textRows = rowOf(builtinTextSegments());
    const auto dataRows = rowOf(builtinDataSegments());
    // Repeats the resolution rule on the tables: walk the text row in order and keep overwriting
    // resolved, so the last candidate also listed in the data row wins.
    for (const GBIInstance* instance : builtinInstances()) {
        const auto& dataList = dataRows.at(instance)->instances;
        const GBIInstance* resolved = nullptr;
        for (const GBIInstance* candidate : textRows.at(instance)->instances) {
            if (std::find(dataList.begin(), dataList.end(), candidate) != dataList.end()) resolved = candidate;
        }
        EXPECT_EQ(resolved, instance) << instance->name;
    }
    // F3DEX_0_96 and F3DEX_1_00 share a text row, so only their different data rows tell them
    // apart. F3DEX_1_21 and its _A variant share a data row and must differ in text. So must S2D
    // and S2D_A.
    EXPECT_EQ(textRows.at(&F3DEX_0_96), textRows.at(&F3DEX_1_00));
    EXPECT_NE(dataRows.at(&F3DEX_0_96), dataRows.at(&F3DEX_1_00));
    EXPECT_EQ(dataRows.at(&F3DEX_1_21), dataRows.at(&F3DEX_1_21_A));
    EXPECT_EQ(dataRows.at(&S2D), dataRows.at(&S2D_A));
    EXPECT_NE(textRows.at(&S2D), textRows.at(&S2D_A));
}

TEST(VeskGBIDatabase, FamiliesAndFlags) {
    std::map<GBIUCode, int> perFamily;
    // operator[] starts each family's count at zero.
    for (const GBIInstance* instance : builtinInstances()) perFamily[instance->ucode]++;
    const std::pair<GBIUCode, int> expected[] = {
        {GBIUCode::F3D, 14},   {GBIUCode::F3DGOLDEN, 1}, {GBIUCode::F3DPD, 1},        {GBIUCode::F3DWAVE, 1},
        {GBIUCode::F3DEX, 30}, {GBIUCode::F3DEX2, 29},   {GBIUCode::F3DZEX2, 3},      {GBIUCode::S2DEX, 4},
        {GBIUCode::S2DEX2, 8}, {GBIUCode::L3DEX2, 2},    {GBIUCode::Unsupported, 17},
    };
    // A family with no records reads as 0 here rather than being skipped. The eleven counts add up
    // to the 110 records.
    for (const auto& [family, count] : expected) EXPECT_EQ(perFamily[family], count) << uint32_t(family);
    EXPECT_EQ(F3DEX2_FIFO_2_08_PL.pointLighting, 1);
    EXPECT_EQ(F3DEX2_FIFO_2_08.pointLighting, 0);
    EXPECT_EQ(F3DEX2_NON_FIFO_2_08H.noN, 1);
    EXPECT_EQ(F3DEX2_NON_FIFO_2_08H.hVariant, 1);
    // The sum is 2 only if both flags are set, given each flag is 0 or 1, as the other flag checks
    // expect.
    EXPECT_EQ(F3DLP_0_96_REJ.lxVariant + F3DLP_0_96_REJ.rejVariant, 2);
    EXPECT_EQ(F3DZEX2_NON_FIFO_2_08J.pointLighting + F3DZEX2_NON_FIFO_2_08J.noN, 2);
    // S2D is in the tables so it can be recognised, but its family is Unsupported.
    EXPECT_EQ(S2D.ucode, GBIUCode::Unsupported);
}
