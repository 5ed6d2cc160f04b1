/*
 * Tests the overlay registry. Game sections and their host functions get registered and sorted,
 * and they resolve by guest address only once loaded, while patch sections can be called from the
 * start. Each fixture test registers the same three sections and one patch section, runs
 * init_overlays and unloads everything. It then drives load_overlays, load_overlay_by_id and
 * unload_overlays, and checks where call resolves and what the section_addresses and by-row tables
 * hold. A failed lookup ends the process with exit code 1, so those cases are checked with death
 * tests. Later tests cover base exports, base events and manual patch symbols.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "morvex/base_exports.h"
#include "morvex/overlays.h"
#include "morvex_test/game_thread_stop.h"
#include "morvex_test/guest_memory.h"

namespace morvex::test {
namespace {

using namespace morvex::overlays;

// Small host functions that stand in for translated ones; each leaves its own
// number in v0.
template <int N>
void mark(uint8_t*, morvex_context* ctx) {
    ctx->r2 = N;
}

// Resolves vram to the host function mapped there and runs it on a fresh context. The rdram
// pointer can be null because mark never touches memory. The result is the mark number the
// function left in r2.
int call(int32_t vram) {
    auto ctx = make_context();
    get_function(vram)(nullptr, ctx.get());
    return static_cast<int>(ctx->r2);
}

// Three game sections registered out of ROM order, one patch section, and one
// overlay id per section.
class Overlays : public ::testing::Test {
protected:
    void SetUp() override {
        // The last field of each section row is its slot in section_addresses. For example, the
        // section linked at 0x80000400 uses slot 3. overlay_rows_ lets overlay id 2 reach the
        // 0x3000 section in OverlaysByIdLoadAndUnload.
        register_overlays({sections_, 3, 8}, {overlay_rows_, 3});
        register_patches(patch_image_, sizeof(patch_image_), patch_sections_, 1);
        // Runs after both registrations. It sorts the fixture's own sections_ array in place by
        // ROM address, so row 0 becomes the 0x1000 section holding funcs_b_.
        init_overlays();
        // Loads of earlier tests in this process stay listed across a game
        // start; unload them so each test starts from nothing loaded.
        unload_overlays(static_cast<int32_t>(0x80000000u), 0x7FFFFFF0u);
    }

    // Each row is a host function, its offset within the section and its size. Lookups match only
    // a row's exact start offset.
    FuncEntry funcs_a_[2] = {{mark<10>, 0, 0x40}, {mark<11>, 0x40, 0x20}};
    FuncEntry funcs_b_[2] = {{mark<20>, 0, 0x10}, {mark<21>, 0x10, 0x20}};
    // The second row is the patch function, as a game function the patch replaces.
    FuncEntry funcs_c_[2] = {{mark<30>, 0, 0x100}, {mark<90>, 0x100, 0}};
    // The fourth field is the target section, read back as 5 in SectionAndOffsetLookups. Section C
    // is the only one with relocations.
    RelocEntry relocs_c_[2] = {{0x8, 0x10, 3, 4}, {0x20, 0x0, 5, 5}};
    // The fields are ROM address, link-time RAM address, size, functions and their count,
    // relocations and their count, and section_addresses slot. The rows are listed out of ROM
    // order so that init_overlays has to sort them.
    SectionTableEntry sections_[3] = {
        {0x2000, 0x80100000u, 0x100, funcs_a_, 2, nullptr, 0, 5},
        {0x1000, 0x80000400u, 0x800, funcs_b_, 2, nullptr, 0, 3},
        {0x3000, 0x80200000u, 0x200, funcs_c_, 2, relocs_c_, 2, 6},
    };
    int32_t overlay_rows_[3] = {0, 1, 2};
    FuncEntry patch_funcs_[1] = {{mark<90>, 0, 8}};
    // The patch section has ROM address 0, lives at 0x80801000 and is 8 bytes long, the size of
    // patch_image_.
    SectionTableEntry patch_sections_[1] = {{0, 0x80801000u, 8, patch_funcs_, 1, nullptr, 0, 1}};
    const char patch_image_[8] = {0x03, (char)0xE0, 0x00, 0x08, 0, 0, 0, 0};
};

TEST_F(Overlays, InitSortsSectionsAndMakesPatchCodeCallable) {
    // SetUp has already reordered the array by ROM address.
    EXPECT_EQ(sections_[0].rom_addr, 0x1000u);
    EXPECT_EQ(sections_[1].rom_addr, 0x2000u);
    EXPECT_EQ(sections_[2].rom_addr, 0x3000u);
    // The map gives the sorted row, so 0x2000 maps to row 1.
    EXPECT_EQ(get_vrom_to_section_map().at(0x2000), 1);
    EXPECT_EQ(get_patch_vrom_to_section_map().at(0), 0);
    // Each used slot starts at its section's link address, and unused slot 0 stays 0.
    EXPECT_EQ(section_addresses[3], 0x80000400u);
    EXPECT_EQ(section_addresses[5], 0x80100000u);
    EXPECT_EQ(section_addresses[0], 0u);
    // Patch code runs with no load at all, but game code at its link address does not resolve
    // until its section is loaded.
    EXPECT_EQ(call(static_cast<int32_t>(0x80801000u)), 90);
    EXPECT_EXIT(get_function(static_cast<int32_t>(0x80000400u)), ::testing::ExitedWithCode(1),
                "^Failed to find function at 0x80000400\n$");
}

TEST_F(Overlays, LoadOverlaysLoadsWholeSectionsKeepingTheirDistance) {
    // The range starts at ROM 0x1000 and spans 0x100000 bytes, so it covers all three sections.
    // Each lands at its ROM distance from the start: 0x2000 goes to 0x80000400 + 0x1000 =
    // 0x80001400 and 0x3000 goes to 0x80002400.
    load_overlays(0x1000, 0x80000400u, 0x100000);
    EXPECT_EQ(call(static_cast<int32_t>(0x80000400u)), 20);
    EXPECT_EQ(call(static_cast<int32_t>(0x80000410u)), 21);
    // 0x80001440 is offset 0x40 in the section at 0x80001400, which is the second funcs_a_ row,
    // hence 11.
    EXPECT_EQ(call(static_cast<int32_t>(0x80001440u)), 11);
    EXPECT_EQ(call(static_cast<int32_t>(0x80002400u)), 30);
    EXPECT_EQ(section_addresses[5], 0x80001400u);
    // The same places by row, the numbering of the lookups (ROM order).
    const int32_t* by_row = get_section_addresses_by_row();
    EXPECT_EQ(by_row[0], static_cast<int32_t>(0x80000400u));
    EXPECT_EQ(by_row[1], static_cast<int32_t>(0x80001400u));
    EXPECT_EQ(by_row[2], static_cast<int32_t>(0x80002400u));
    // Unloading exactly the 0x100 bytes of the row 1 section puts its entry back at the link
    // address. by_row is read again through the same pointer, so it shows the change.
    unload_overlays(static_cast<int32_t>(0x80001400u), 0x100);
    EXPECT_EQ(by_row[1], static_cast<int32_t>(0x80100000u)); // back at its link address
    // An address inside a function is not its start.
    EXPECT_EXIT(get_function(static_cast<int32_t>(0x80000404u)), ::testing::ExitedWithCode(1),
                "^Failed to find function at 0x80000404\n$");
}

TEST_F(Overlays, LoadOverlaysSkipsSectionsNotWhollyInRange) {
    // Starts inside the range but ends after it.
    load_overlays(0x2000, 0x80500000u, 0x80);
    // Holds no section at all.
    load_overlays(0x4000, 0x80600000u, 0x1000);
    // The first range ends 0x80 bytes into the 0x100-byte section and the second holds none, so
    // slot 5 keeps its link address.
    EXPECT_EQ(section_addresses[5], 0x80100000u);
    EXPECT_EXIT(get_function(static_cast<int32_t>(0x80500000u)), ::testing::ExitedWithCode(1), "0x80500000");
    // Exactly the section's extent loads it.
    load_overlays(0x2000, 0x80500000u, 0x100);
    // 0x80500000 is offset 0 of funcs_a_, hence 10.
    EXPECT_EQ(call(static_cast<int32_t>(0x80500000u)), 10);
}

TEST_F(Overlays, AddedFunctionReplacesTheLoadedOne) {
    load_overlays(0x1000, 0x80000400u, 0x100000);
    // Overrides the function that the load mapped at this address.
    add_loaded_function(static_cast<int32_t>(0x80000400u), mark<77>);
    EXPECT_EQ(call(static_cast<int32_t>(0x80000400u)), 77);
    // A new game start forgets loaded functions but keeps patch code.
    init_overlays();
    EXPECT_EQ(call(static_cast<int32_t>(0x80801000u)), 90);
    EXPECT_EXIT(get_function(static_cast<int32_t>(0x80000400u)), ::testing::ExitedWithCode(1), "0x80000400");
}

TEST_F(Overlays, SectionAndOffsetLookups) {
    FuncEntry entry{};
    // Row 0 is the 0x1000 section after sorting, so offset 0x10 is its second row, mark<21>.
    EXPECT_TRUE(get_func_entry_by_section_index_function_offset(0, 0x10, entry));
    EXPECT_EQ(entry.func, &mark<21>);
    EXPECT_FALSE(get_func_entry_by_section_index_function_offset(0, 0x800, entry)) << "offset equal to size";
    EXPECT_FALSE(get_func_entry_by_section_index_function_offset(0, 0x8, entry)) << "not a function start";
    EXPECT_FALSE(get_func_entry_by_section_index_function_offset(3, 0, entry)) << "row past the table";
    // Row 1 is the 0x2000 section, and offset 0x40 there is mark<11>.
    EXPECT_EQ(get_func_by_section_index_function_offset(1, 0x40), &mark<11>);
    // This lookup needs no load: 0x80200000 is offset 0 of the 0x3000 section at its link address.
    // An unknown ROM address gives nullptr instead of ending the process.
    EXPECT_EQ(get_func_by_section_rom_function_vram(0x3000, 0x80200000u), &mark<30>);
    EXPECT_EQ(get_func_by_section_rom_function_vram(0x5000, 0x80200000u), nullptr);
    EXPECT_EQ(get_section_ram_addr(2), 0x80200000u);
    ASSERT_EQ(get_section_relocs(2).size(), 2u);
    EXPECT_EQ(get_section_relocs(2)[1].target_section, 5);
    // A row past the table yields an empty list, not an exit.
    EXPECT_TRUE(get_section_relocs(3).empty());

    EXPECT_EQ(num_patch_code_sections(), 1u);
    EXPECT_EQ(get_patch_section_ram_addr(0), 0x80801000u);
    // Past the single patch row, the ROM address reads as 0xFFFFFFFF.
    EXPECT_EQ(get_patch_section_rom_addr(1), 0xFFFFFFFFu);
    EXPECT_EQ(get_patch_function_entry(0, 0)->func, &mark<90>);
    // A function index past the row count gives nullptr.
    EXPECT_EQ(get_patch_function_entry(0, 1), nullptr);
    EXPECT_TRUE(get_patch_func_entry_by_section_index_function_offset(0, 0, entry));
    // Offset 8 equals the patch section's size.
    EXPECT_FALSE(get_patch_func_entry_by_section_index_function_offset(0, 8, entry));
    EXPECT_TRUE(get_patch_section_relocs(0).empty());
    EXPECT_EQ(get_patch_binary().size(), 8u);

    // The only key is mark<90>, the host function listed both as section C's second row and as the
    // patch section's function. Its value names patch section 0, function 0.
    auto patched = get_base_patched_funcs();
    ASSERT_EQ(patched.size(), 1u);
    EXPECT_EQ(patched.at(&mark<90>).patch_section, 0u);
    EXPECT_EQ(patched.at(&mark<90>).function_index, 0u);
}

TEST(OverlayLookups, RowsRegisteredOutOfOffsetOrderAreFoundByOffset) {
    // Two rows share offset 0x20: the one listed first is the one found, in
    // the game's sections and in patch sections alike. The tables stay
    // registered after the test, so they outlive it.
    static FuncEntry funcs[5] = {{mark<3>, 0x30, 8}, {mark<1>, 0x10, 8}, {mark<4>, 0x20, 8}, {mark<0>, 0, 8},
                                 {mark<5>, 0x20, 8}};
    static SectionTableEntry sections[1] = {{0x1000, 0x80000400u, 0x40, funcs, 5, nullptr, 0, 0}};
    static int32_t overlay_rows[1] = {0};
    // These tables replace the fixture's for the lookups below. The fixture's SetUp registers its
    // own again before each of its tests.
    register_overlays({sections, 1, 1}, {overlay_rows, 1});
    static FuncEntry patch_funcs[3] = {{mark<7>, 0x8, 8}, {mark<6>, 0, 8}, {mark<8>, 0x8, 8}};
    static SectionTableEntry patch[1] = {{0, 0x80801000u, 16, patch_funcs, 3, nullptr, 0, 1}};
    static const char image[16] = {};
    register_patches(image, sizeof(image), patch, 1);

    FuncEntry entry{};
    // Each offset finds the row with that offset, whatever its listed position.
    for (uint32_t offset : {0x0u, 0x10u, 0x20u, 0x30u}) {
        ASSERT_TRUE(get_func_entry_by_section_index_function_offset(0, offset, entry)) << offset;
        EXPECT_EQ(entry.offset, offset);
    }
    // mark<4> is listed before mark<5>, and both sit at 0x20.
    EXPECT_EQ(get_func_by_section_index_function_offset(0, 0x20), &mark<4>);
    EXPECT_EQ(get_func_by_section_index_function_offset(0, 0x30), &mark<3>);
    // 0x18 lies inside the function at 0x10, and 0x40 equals the section size.
    EXPECT_EQ(get_func_by_section_index_function_offset(0, 0x18), nullptr);
    EXPECT_EQ(get_func_by_section_index_function_offset(0, 0x40), nullptr);
    // Two patch rows sit at offset 8, and the first listed, mark<7>, is the one found.
    ASSERT_TRUE(get_patch_func_entry_by_section_index_function_offset(0, 8, entry));
    EXPECT_EQ(entry.func, &mark<7>);
    // Patch rows are numbered in offset order.
    EXPECT_EQ(get_patch_function_entry(0, 0)->func, &mark<6>);
}

TEST_F(Overlays, AbsoluteSectionFindsManualPatchSymbols) {
    const ManualPatchSymbol symbols[] = {{0x8F000010u, mark<55>}, {0x8F1000B0u, mark<56>}, {0, nullptr}};
    register_manual_patch_symbols(symbols);
    // With absolute_section_index, the offset is the full address, matched against the registered
    // manual patch symbols. The table ends at its {0, nullptr} row.
    EXPECT_EQ(get_func_by_section_index_function_offset(absolute_section_index, 0x8F000010u), &mark<55>);
    EXPECT_EQ(get_func_by_section_index_function_offset(absolute_section_index, 0x8F1000B0u), &mark<56>);
    // 0x8F000014 lies 4 bytes past a listed symbol, and 0x80000400 is a game address.
    EXPECT_EQ(get_func_by_section_index_function_offset(absolute_section_index, 0x8F000014u), nullptr);
    EXPECT_EQ(get_func_by_section_index_function_offset(absolute_section_index, 0x80000400u), nullptr);
}

TEST_F(Overlays, PatchImageIsCopiedThroughTheByteMapping) {
    Rdram rdram;
    // Copies the 8-byte patch image to the patch section's address. Reading it back as a u32 gives
    // the image bytes in order as a big-endian word.
    read_patch_data(rdram.base(), sext32(0x80801000u));
    EXPECT_EQ(rdram.u32(0x80801000u), 0x03E00008u);
    EXPECT_EQ(rdram.u32(0x80801004u), 0u);
}

TEST_F(Overlays, UnloadKeepsNeighboursAndRemovesCoveredSections) {
    load_overlays(0x1000, 0x80000400u, 0x100000);
    // Ends exactly where section B (0x80001400) begins.
    unload_overlays(static_cast<int32_t>(0x80000C00u), 0x800);
    // The range runs from 0x80000400 + 0x800, the end of the 0x1000 section, to 0x80001400, so it
    // touches neither section. The 0x2000 section still gives 10 there.
    EXPECT_EQ(call(static_cast<int32_t>(0x80001400u)), 10);
    // Covers section B wholly.
    unload_overlays(static_cast<int32_t>(0x80001400u), 0x100);
    // Once that section is wholly covered, its slot returns to the link address, while the other
    // loaded section still resolves.
    EXPECT_EQ(section_addresses[5], 0x80100000u);
    EXPECT_EQ(call(static_cast<int32_t>(0x80000400u)), 20);
    // Both stops are met on game threads, and end the process from there.
    tessavarine::test::expect_stop_on_game_thread(
        [](uint8_t*, morvex_context*) { get_function(static_cast<int32_t>(0x80001400u)); },
        "Failed to find function at 0x80001400\n");
    // 0x80000500 to 0x80000600 lies inside the section loaded at 0x80000400 with size 0x800. That
    // would be a partial unload, which is fatal.
    tessavarine::test::expect_stop_on_game_thread(
        [](uint8_t*, morvex_context*) { unload_overlays(static_cast<int32_t>(0x80000500u), 0x100); },
        "Cannot partially unload section\n  rom: 0x00001000 size: 0x00000800 loaded_addr: 0x80000400\n"
        "  unloaded_ram: 0x80000500 unloaded_size : 0x00000100\n");
}

TEST_F(Overlays, OverlaysByIdLoadAndUnload) {
    // Id 2 resolves to the 0x3000 section (slot 6), loaded at 0x80300000 instead of its link
    // address.
    load_overlay_by_id(2, 0x80300000u);
    EXPECT_EQ(call(static_cast<int32_t>(0x80300000u)), 30);
    EXPECT_EQ(section_addresses[6], 0x80300000u);
    unload_overlay_by_id(2);
    // Unloading by id puts the link address back and drops the section's functions.
    EXPECT_EQ(section_addresses[6], 0x80200000u);
    EXPECT_EXIT(get_function(static_cast<int32_t>(0x80300000u)), ::testing::ExitedWithCode(1), "0x80300000");
    unload_overlay_by_id(1); // never loaded: nothing happens
    EXPECT_EQ(section_addresses[5], 0x80100000u);
}

TEST(BaseExports, FirstRegistrationWins) {
    register_base_export("first_wins", mark<1>);
    // A second registration under the same name is ignored.
    register_base_export("first_wins", mark<2>);
    EXPECT_EQ(get_base_export("first_wins"), &mark<1>);
    EXPECT_EQ(get_base_export("not_registered"), nullptr);
    // The ext lookup also gives nullptr for an unknown name.
    EXPECT_EQ(get_ext_base_export("not_registered"), nullptr);
}

TEST(BaseExports, PatchFunctionsRegisterByAddress) {
    FuncEntry funcs[2] = {{mark<3>, 0, 8}, {mark<4>, 8, 8}};
    SectionTableEntry patch[1] = {{0, 0x80801000u, 16, funcs, 2, nullptr, 0, 1}};
    const char image[16] = {};
    register_patches(image, sizeof(image), patch, 1);
    // The table lists names with guest addresses and ends at {nullptr, 0}. Each address resolves
    // to the patch function placed there: 0x80801008 is offset 8 in the section at 0x80801000,
    // hence mark<4>, whatever the table order.
    const FunctionExport table[] = {{"patch_second", 0x80801008u}, {"patch_first", 0x80801000u}, {nullptr, 0}};
    register_base_exports(table);
    EXPECT_EQ(get_base_export("patch_second"), &mark<4>);
    EXPECT_EQ(get_base_export("patch_first"), &mark<3>);
}

TEST(BaseEvents, IndexIsThePositionAndRepeatsKeepTheFirst) {
    const char* empty[] = {nullptr};
    // A list holding only the terminator registers no events.
    register_base_events(empty);
    EXPECT_EQ(num_base_events(), 0u);
    const char* names[] = {"a", "b", "a", "c", nullptr};
    // The index is the position in the list. "c" sits at position 3 even though only three
    // distinct names exist, the repeated "a" keeps 0, and num_base_events counts 3.
    register_base_events(names);
    EXPECT_EQ(get_base_event_index("a"), 0u);
    EXPECT_EQ(get_base_event_index("b"), 1u);
    EXPECT_EQ(get_base_event_index("c"), 3u);
    EXPECT_EQ(get_base_event_index("d"), ~0ull);
    EXPECT_EQ(num_base_events(), 3u);
}

TEST(ManualPatchSymbols, AddressRangeAndDuplicates) {
    EXPECT_TRUE(is_manual_patch_symbol(0x8F1000B0u));
    EXPECT_FALSE(is_manual_patch_symbol(0x80000400u));
    const ManualPatchSymbol duplicated[] = {{0x8F000020u, mark<1>}, {0x8F000020u, mark<2>}, {0, nullptr}};
    // dup2 points stdout at stderr inside the death test, so the lines printed to stdout are
    // matched along with the error text.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            register_manual_patch_symbols(duplicated);
        },
        ::testing::ExitedWithCode(1),
        "^Duplicate manual patch symbol address: 8F000020\nDuplicate manual patch symbol address \\(syms.ld\\)!\n"
        "Exiting with exit status '1'");
}

} // namespace
} // namespace morvex::test
