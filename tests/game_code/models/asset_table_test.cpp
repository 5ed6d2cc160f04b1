// The game's string helpers, the archive path walk on a synthetic cartridge,
// and the asset table: look-ups, folder loads under tags, releases and
// compaction.

#include <algorithm>
#include <random>

#include "asset_fixture.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_test/wad_builder.h"

namespace quellmar::test {
namespace {

using namespace quellmar::models;

// A second buffer, 0x100 bytes after the first, for helpers that take two strings.
constexpr uint32_t second_string = scratch_address + 0x100;

using Strings = AssetFixture;

TEST_F(Strings, CompareTellsEqualFromDifferent) {
    // str_compare gives 0 only for identical strings; it is case-sensitive, and a prefix (STAGE
    // against STAGES) counts as different.
    const struct {
        const char *a, *b;
        uint32_t result;
    } cases[] = {{"STAGE", "STAGE", 0},  {"STAGE", "STAGF", 1}, {"", "", 0},
                 {"STAGE", "STAGES", 1}, {"abc", "ABC", 1},     {"A", "B", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(call(str_compare, {string(c.a), string(c.b, second_string)}), c.result) << c.a << " / " << c.b;
    }
}

TEST_F(Strings, UpperCasingLowersEveryByteAbove0x60) {
    string("models/char_1.tmd");
    call(str_toupper, {scratch_address});
    EXPECT_EQ(string_at(scratch_address), "MODELS/CHAR_1.TMD");
    // Bytes above 0x60 lose 0x20 even outside a-z: 0xE9 becomes 0xC9 and '{' becomes '['.
    memory.set_u8(scratch_address, 0xE9);
    memory.set_u8(scratch_address + 1, '{');
    memory.set_u8(scratch_address + 2, 0);
    call(str_toupper, {scratch_address});
    EXPECT_EQ(memory.u8(scratch_address), 0xC9u);
    EXPECT_EQ(memory.u8(scratch_address + 1), static_cast<uint8_t>('['));
}

TEST_F(Strings, CopyAppendAndJoin) {
    string("SUFFIX", second_string);
    // The destination is at + 0x200, so it overlaps neither source.
    call(str_join, {scratch_address + 0x200, string("NAME"), second_string});
    EXPECT_EQ(string_at(scratch_address + 0x200), "NAMESUFFIX");
    call(str_concat, {scratch_address + 0x200, string(".WAD")});
    EXPECT_EQ(string_at(scratch_address + 0x200), "NAMESUFFIX.WAD");
    call(str_copy, {scratch_address + 0x200, string("")});
    EXPECT_EQ(string_at(scratch_address + 0x200), "");
    EXPECT_EQ(memory.u8(scratch_address + 0x201), static_cast<uint8_t>('A')) << "only the terminator is written";
}

// A root archive with three folders; folder 0 holds a nested archive whose
// folder SCENE holds one file.
class Paths : public AssetFixture {
protected:
    void SetUp() override {
        AssetFixture::SetUp();
        nested = build_wad({{"SCENE", {{"INTRO", 4, {1, 2, 3, 4}}}}, {"OTHER", {}}});
        root = build_wad({{"STAGE", {{"FLOOR", 4, {9, 9, 9, 9}}, {"EXTRA.WAD", 4, nested}}},
                          {"CHARS", {{"HERO", 4, {5, 6, 7, 8}}}},
                          {"MENU", {}}});
        set_rom(root);
    }
    uint32_t current() { return memory.u32(current_folder.address); }
    // Folder records are 32 bytes each after an 8-byte header in the directory buffer, so folder 1
    // is at loader_memory_address + 40.
    uint32_t folder(uint32_t index) { return loader_memory_address + 8 + 32 * index; }
    // Counts reads of a whole 0x2800-byte directory into the directory buffer, one per time the
    // walk loads a directory.
    uint32_t directory_reads() {
        return static_cast<uint32_t>(std::count_if(reads.begin(), reads.end(), [](const CartridgeRead& r) {
            return r.destination == loader_memory_address && r.length == 0x2800;
        }));
    }
    std::vector<uint8_t> nested, root;
};

TEST_F(Paths, ALeadingSlashStartsAtTheRoot) {
    // The path is upper-cased in the caller's buffer, and CHARS is then selected as folder 1 of
    // the root.
    call(wad_open_path, {string("/chars")});
    EXPECT_EQ(string_at(scratch_address), "/CHARS") << "the path is upper-cased in place";
    EXPECT_EQ(memory.u32(archive_address.address), root_archive_offset);
    EXPECT_EQ(current(), folder(1));
    EXPECT_EQ(memory.u32(folder_file_count.address), 1u);
    EXPECT_EQ(memory.u32(folder_count.address), 1u) << "later names match folder 0 only";
}

TEST_F(Paths, ASlashAloneOrNothingIsTheRootsFirstFolder) {
    for (const char* path : {"/", ""}) {
        reads.clear();
        // A stale archive address shows that the walk sets it back to the root.
        memory.set_u32(archive_address.address, 0x1234);
        call(wad_open_path, {string(path)});
        EXPECT_EQ(memory.u32(archive_address.address), root_archive_offset) << path;
        EXPECT_EQ(current(), folder(0)) << path;
        EXPECT_EQ(memory.u32(folder_count.address), 3u) << path;
        EXPECT_EQ(directory_reads(), std::string(path).empty() ? 1u : 2u) << "one read per empty component";
    }
}

TEST_F(Paths, ANestedArchiveIsEnteredThroughItsFile) {
    // EXTRA matches the file EXTRA.WAD in the current folder, whose bytes become the new archive;
    // SCENE is folder 0 there.
    call(wad_open_path, {string("/extra/scene")});
    const uint32_t nested_offset = 0x2800 + 4; // after FLOOR's four bytes
    EXPECT_EQ(memory.u32(archive_address.address), root_archive_offset + nested_offset);
    EXPECT_EQ(current(), folder(0));
    EXPECT_EQ(string_at(current()), "SCENE");
    EXPECT_EQ(memory.u32(folder_file_count.address), 1u);
}

TEST_F(Paths, AfterASelectionOnlyFolderZeroMatches) {
    // Only the first component is compared with all the folders.
    call(wad_open_path, {string("/CHARS/MENU")});
    // MENU is not compared with folder 2 any more; CHARS holds no MENU.WAD, so
    // the root's directory is read again and folder 0 is current.
    EXPECT_EQ(current(), folder(0));
    EXPECT_EQ(memory.u32(folder_count.address), 3u);
    call(wad_open_path, {string("/CHARS/STAGE")});
    EXPECT_EQ(current(), folder(0)) << "folder 0's own name still matches";
    EXPECT_EQ(memory.u32(folder_count.address), 1u);
}

TEST_F(Paths, APathWithoutLeadingSlashGoesOnFromTheLastOne) {
    call(wad_open_path, {string("/EXTRA")});
    const uint32_t nested_at = memory.u32(archive_address.address);
    // Without a leading slash, OTHER is looked up in the nested archive the previous walk left,
    // where it is folder 1.
    call(wad_open_path, {string("OTHER")});
    EXPECT_EQ(memory.u32(archive_address.address), nested_at);
    EXPECT_EQ(current(), folder(1));
}

TEST_F(Paths, LongComponentsAreCutToTheBuffer) {
    // Canaries where the caller's frame lies above the walk's buffer.
    const uint32_t top = static_cast<uint32_t>(ctx->r29);
    for (uint32_t i = 0; i < 64; i += 4) memory.set_u32(top + i, 0xCAFEF00Du);
    // The 60-character component is longer than the walk's buffer; it must be cut without writing
    // over the 64 canary bytes above the stack pointer.
    call(wad_open_path, {string("/" + std::string(60, 'Q') + "/CHARS")});
    for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(memory.u32(top + i), 0xCAFEF00Du) << i;
    EXPECT_EQ(current(), folder(1)) << "the walk goes on after the long component";
}

TEST_F(Paths, CountsTheCartridgeGivesAreKeptInsideTheDirectoryBlock) {
    std::vector<uint8_t> hostile = root;
    // The folder count, folder 0's file count and a field of folder 1 are set far beyond what the
    // 0x2800-byte directory can hold.
    put_word(hostile, 0, 0x7FFFFFFF);     // folders
    put_word(hostile, 8 + 0x18, 0x10000); // files of folder 0
    put_word(hostile, 8 + 32 + 0x14, 0x27F0);
    set_rom(hostile);
    call(wad_open_path, {string("/NOWHERE/NOTHING")});
    EXPECT_EQ(current(), folder(0));
    string("/", scratch_address);
    call(asset_open_folder, {scratch_address, 1});
    // With the counts kept inside the block, the load still adds STAGE's two files and never more
    // than the table's 256 entries.
    EXPECT_GE(count(), 2u);
    EXPECT_LE(count(), 256u);
}

TEST_F(Paths, RandomDirectoriesAreWalkedAndLoadedWithinTheirBlocks) {
    // Fixed seed, so a failing round repeats on every run.
    std::mt19937 random(21);
    for (int round = 0; round < 30; round++) {
        std::vector<uint8_t> archive = root;
        for (int i = 0; i < 200; i++) archive[random() % 0x2800] = static_cast<uint8_t>(random());
        // 0x68 is 8 + 32 * 3, the record of folder 3; each listed word is overwritten with even
        // odds.
        for (uint32_t word : {0u, 8u + 0x14, 8u + 0x18, 0x68u + 0x18, 0x68u + 0x1C, 0x68u + 0x20}) {
            if (random() % 2 == 0) put_word(archive, word, static_cast<uint32_t>(random()));
        }
        set_rom(archive);
        // Clears the table before the load, and func_800263A8 unloads everything after it, so each
        // round starts empty with a whole heap.
        call(func_80025E6C);
        call(asset_open_folder, {string(round % 2 == 0 ? "/STAGE" : "/EXTRA/SCENE"), 1});
        EXPECT_LE(count(), 256u) << round;
        ASSERT_EQ(call(heap_check), 1u) << round;
        call(func_800263A8);
    }
}

using AssetTable = AssetFixture;

// One folder of plain files under the root.
std::vector<uint8_t> plain_folder(std::vector<WadFile> files) { return build_wad({{"DATA", std::move(files)}}); }

TEST_F(AssetTable, FindMatchesNameAndTag) {
    EXPECT_EQ(find("ANY", 1), -1) << "empty table";
    set_rom(plain_folder({{"ONE", 4, {1, 1, 1, 1}}, {"TWO", 4, {2, 2, 2, 2}}}));
    open("/DATA", 0x10);
    open("/DATA", 0x20);
    ASSERT_EQ(count(), 4u);
    // Entries are appended in load order: tag 0x10 gives ONE and TWO at 0 and 1, tag 0x20 at 2 and
    // 3. A look-up needs both the full name and the tag.
    EXPECT_EQ(find("two", 0x20), 3);
    EXPECT_EQ(string_at(scratch_address), "TWO") << "the caller's name is upper-cased";
    EXPECT_EQ(find("TWO", 0x10), 1);
    EXPECT_EQ(find("TWO", 0x30), -1);
    EXPECT_EQ(find("TW", 0x10), -1);
}

TEST_F(AssetTable, AFolderLoadFillsEntriesFromItsRecords) {
    const std::vector<uint8_t> body = {10, 20, 30, 40, 50, 60, 70, 80};
    // The two files carry types 5 and 23; each one's data is read from the cartridge into a heap
    // block.
    const std::vector<uint8_t> archive = plain_folder({{"first", 5, body}, {"Second", 23, {7, 7, 7, 7}}});
    set_rom(archive);
    open("/data", 0xABAB);
    ASSERT_EQ(count(), 2u);
    EXPECT_EQ(name_of(0), "FIRST") << "names are upper-cased in the directory and copied";
    EXPECT_EQ(name_of(1), "SECOND");
    const uint32_t e = entry(0);
    EXPECT_EQ(memory.u16(e + asset_entry::tag.offset), 0xABABu);
    EXPECT_EQ(memory.u16(e + asset_entry::type.offset), 5u);
    EXPECT_EQ(memory.u16(e + asset_entry::flags.offset), 0u);
    EXPECT_EQ(memory.u32(e + asset_entry::stored_size.offset), 8u);
    EXPECT_EQ(memory.u32(e + asset_entry::unpacked_size.offset), 8u);
    // The first file's data lies right after the root's 0x2800-byte directory.
    EXPECT_EQ(memory.u32(e + asset_entry::rom_address.offset), root_archive_offset + 0x2800);
    EXPECT_EQ(bytes_at(memory.u32(e + asset_entry::data.offset), 8), body);
    EXPECT_EQ(static_cast<int32_t>(memory.u32(e + asset_entry::slot2.offset)), -1);
    EXPECT_EQ(bytes_at(memory.u32(entry(1) + asset_entry::data.offset), 4), (std::vector<uint8_t>{7, 7, 7, 7}))
        << "types from 23 up are read";
    for (uint32_t i = 0; i < 0x2800; i += 4) ASSERT_EQ(memory.u32(loader_memory_address + i), 0u) << "cleared";
}

TEST_F(AssetTable, OpeningAgainUnderTheSameTagRunsTheReloadActions) {
    set_rom(plain_folder({{"SONG", 9, {1, 2, 3, 4, 5, 6, 7, 8}}}));
    open("/DATA", 2);
    const size_t reads_after_first = reads.size();
    // A second open under the same tag finds the entry already loaded, reads only the directory
    // again, and reruns the type's action, here starting a sequence.
    open("/DATA", 2);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(callee_fakes().calls_of("alSeqNew").size(), 2u) << "the sequence is started again";
    EXPECT_EQ(reads.size(), reads_after_first + 1) << "only the directory is read again";
    open("/DATA", 3);
    EXPECT_EQ(count(), 2u) << "another tag loads a second copy";
}

TEST_F(AssetTable, ReleasingATagKeepsTheOthersInOrder) {
    set_rom(plain_folder({{"A", 4, {1, 0, 0, 0}}}));
    open("/DATA", 1);
    set_rom(build_wad({{"DATA", {{"B", 4, {2, 0, 0, 0}}}}}));
    open("/DATA", 2);
    set_rom(build_wad({{"DATA", {{"C", 4, {3, 0, 0, 0}}}}}));
    open("/DATA", 1);
    ASSERT_EQ(count(), 3u);
    const int32_t slot_b = static_cast<int32_t>(memory.u32(entry(1) + asset_entry::slot.offset));
    const uint32_t data_b = memory.u32(entry(1) + asset_entry::data.offset);
    // Releasing tag 1 drops A and C and shifts B down to entry 0 with its slot and data unchanged.
    // The freed entries are left as a reset leaves them.
    call(func_8002630C, {1});
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(name_of(0), "B");
    EXPECT_EQ(static_cast<int32_t>(memory.u32(entry(0) + asset_entry::slot.offset)), slot_b);
    EXPECT_EQ(memory.u32(entry(0) + asset_entry::data.offset), data_b);
    for (uint32_t i : {1u, 2u}) {
        EXPECT_EQ(memory.u16(entry(i) + asset_entry::flags.offset), 1u) << i;
        EXPECT_EQ(static_cast<int32_t>(memory.u32(entry(i) + asset_entry::slot.offset)), -1) << i;
        EXPECT_EQ(memory.u8(entry(i) + asset_entry::name.offset), 0u) << i;
    }
    // Every file here has type 4, so B is released too.
    call(func_80026418, {4});
    EXPECT_EQ(count(), 0u) << "released by type";
}

TEST_F(AssetTable, CompactionFollowsMovedBlocksAfterTheHeapReset) {
    set_rom(plain_folder({{"A", 4, {1, 1, 1, 1}}, {"B", 4, {2, 2, 2, 2}}, {"C", 4, {3, 3, 3, 3}}}));
    open("/DATA", 1);
    call(asset_free, {entry(0)});
    // Freeing A, then clearing unused entries, shifts B and C down to 0 and 1.
    call(assets_clear_unused);
    ASSERT_EQ(count(), 2u);
    EXPECT_EQ(name_of(0), "B");
    EXPECT_EQ(name_of(1), "C");
    const uint32_t before = memory.u32(entry(0) + asset_entry::data.offset);
    call(reset_and_compact_heap);
    // Compaction moves the blocks, and func_80026250 brings each entry's data pointer up to date;
    // the contents confirm the new addresses.
    call(func_80026250);
    const uint32_t after = memory.u32(entry(0) + asset_entry::data.offset);
    EXPECT_NE(after, before) << "the blocks moved to the top of the heap";
    EXPECT_EQ(bytes_at(after, 4), (std::vector<uint8_t>{2, 2, 2, 2}));
    EXPECT_EQ(bytes_at(memory.u32(entry(1) + asset_entry::data.offset), 4), (std::vector<uint8_t>{3, 3, 3, 3}));
    call(func_800263A8);
    EXPECT_EQ(count(), 0u) << "unload all";
}

TEST_F(AssetTable, ResetClearsAllEntriesWhateverTheCount) {
    // Entry 200 lies past the count of 0, yet the reset still clears it, up to the last entry,
    // 255.
    memory.set_u32(entry(200) + asset_entry::slot.offset, 5);
    memory.set_u8(entry(200) + asset_entry::name.offset, 'X');
    call(func_80025E6C);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(static_cast<int32_t>(memory.u32(entry(200) + asset_entry::slot.offset)), -1);
    EXPECT_EQ(static_cast<int32_t>(memory.u32(entry(255) + asset_entry::slot2.offset)), -1);
    EXPECT_EQ(memory.u16(entry(200) + asset_entry::flags.offset), 1u);
    EXPECT_EQ(memory.u8(entry(200) + asset_entry::name.offset), 0u);
    EXPECT_EQ(call(func_80025B40), 1u) << "the count, at least 1";
}

TEST_F(AssetTable, FilesLargerThanTheFreeHeapAtTheStartAreLeftOut) {
    if (free_heap() % 16 != 0) {
        call(mem_alloc, {16, 0, 0}); // an exact fit needs a size of whole 16-byte units
    }
    const uint32_t free = free_heap();
    ASSERT_EQ(free % 16, 0u);
    set_rom(
        plain_folder({{"TOO_BIG", 4, std::vector<uint8_t>(4), free + 1}, {"EXACT", 4, std::vector<uint8_t>(4), free}}));
    // Unpacked sizes differ from the stored ones, so both count as compressed;
    // only the second is taken, and it fills the heap.
    testing::internal::CaptureStderr();
    // TOO_BIG needs free + 1 bytes and is skipped without a message against the free heap measured
    // before the load; EXACT fits exactly.
    open("/DATA", 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(name_of(0), "EXACT");
    EXPECT_NE(memory.u32(entry(0) + asset_entry::data.offset), 0u);
    EXPECT_EQ(errors, "") << "a file left out by the first measure is not mentioned";
}

TEST_F(AssetTable, TheFreeHeapIsMeasuredOnceAndEachAllocationChecked) {
    // Each file unpacks to half the heap plus 16, so both pass the single measure taken at the
    // start, but the second finds no room once the first is allocated.
    const uint32_t half = (free_heap() / 2) & ~15u;
    set_rom(plain_folder(
        {{"FIRST", 4, std::vector<uint8_t>(4), half + 16}, {"SECOND", 4, std::vector<uint8_t>(4), half + 16}}));
    testing::internal::CaptureStderr();
    open("/DATA", 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(count(), 1u) << "the second passed the first measure but found no room";
    EXPECT_EQ(name_of(0), "FIRST");
    EXPECT_NE(errors.find("No room in the heap for the file: \"SECOND\""), std::string::npos) << errors;
    EXPECT_EQ(call(heap_check), 1u) << "the heap is whole";
}

TEST_F(AssetTable, TheTableStopsAt256EntriesWithOneWarning) {
    std::vector<WadFile> files;
    for (int i = 0; i < 270; i++) files.push_back({"F" + std::to_string(i), 4, {static_cast<uint8_t>(i), 0, 0, 0}});
    set_rom(plain_folder(files));
    // The word right after the table in loader memory must survive a folder with more files than
    // the table holds.
    const uint32_t state_after_table = memory.u32(loader_memory.address);
    testing::internal::CaptureStderr();
    open("/DATA", 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(), 256u);
    EXPECT_EQ(name_of(255), "F255");
    EXPECT_EQ(memory.u32(loader_memory.address), state_after_table) << "the loader's state after the table is intact";
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    // F256 is the first file past the 256-entry limit, and the only one named in the single
    // warning line.
    EXPECT_NE(errors.find("\"F256\""), std::string::npos) << errors;
}

} // namespace
} // namespace quellmar::test
