/*
 * Tests the two mod file handles: zip archives, opened from a path or from bytes in memory, and
 * loose folders. `expect_common_reads` checks the reads every handle must agree on. `read_file`
 * returns the bytes and sets `exists`, so an empty file and a missing one can be told apart.
 * Opening reports through a ModOpenError out parameter, and ModReadLimits caps the size of each
 * read and the running total of reads.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "mod_test_files.h"
#include "morvex_mods/mod_files.h"
#include "morvex_test/temp_folder.h"
#include "morvex_test/zip_builder.h"

namespace morvex::mods {
namespace {

std::string text_of(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The reads every kind of handle must agree on.
void expect_common_reads(const ModFileHandle& handle) {
    bool exists = false;
    EXPECT_EQ(text_of(handle.read_file("mod.json", exists)), "{}");
    EXPECT_TRUE(exists);
    EXPECT_EQ(text_of(handle.read_file("sub/inner.txt", exists)), "inner");
    EXPECT_TRUE(exists);
    EXPECT_TRUE(handle.read_file("empty.bin", exists).empty());
    EXPECT_TRUE(exists);
    EXPECT_TRUE(handle.read_file("absent.txt", exists).empty());
    EXPECT_FALSE(exists);
    EXPECT_TRUE(handle.file_exists("mod.json"));
    EXPECT_FALSE(handle.file_exists("absent.txt"));
}

// The sample has a nested path and a zero-length file, so both cases are covered.
const std::vector<std::pair<std::string, std::string>> sample_files = {
    {"mod.json", "{}"}, {"sub/inner.txt", "inner"}, {"empty.bin", ""}};

// The same archive is checked once from its path and once from its bytes in memory.
TEST(ModFilesTest, ZipArchiveByPathAndInMemory) {
    test::TempFolder folder;
    const std::filesystem::path archive = folder / "sample.mvm";
    test::write_mod_archive(archive, sample_files);

    ModOpenError error = ModOpenError::DoesNotExist;
    ZipModFileHandle by_path(archive, error);
    ASSERT_EQ(error, ModOpenError::Good);
    expect_common_reads(by_path);
    // Names are matched exactly, letter case included.
    EXPECT_FALSE(by_path.file_exists("Mod.json"));

    const test::Bytes bytes = test::read_file(archive);
    ZipModFileHandle in_memory(bytes, error);
    ASSERT_EQ(error, ModOpenError::Good);
    expect_common_reads(in_memory);
}

// The archive holds an explicit directory entry. `file_exists` reports it, but reading it returns
// nothing and clears `exists`.
TEST(ModFilesTest, ZipDirectoryEntryExistsButIsNoFile) {
    test::TempFolder folder;
    const std::filesystem::path archive = folder / "dirs.mvm";
    ASSERT_EQ(test::write_python_zip(archive, {{"textures/", "dir", {}}, {"textures/a.png", "stored", {1, 2}}}), "");
    ModOpenError error;
    ZipModFileHandle handle(archive, error);
    ASSERT_EQ(error, ModOpenError::Good);
    EXPECT_TRUE(handle.file_exists("textures/"));
    bool exists = true;
    EXPECT_TRUE(handle.read_file("textures/", exists).empty());
    EXPECT_FALSE(exists);
    EXPECT_EQ(handle.read_file("textures/a.png", exists).size(), 2u);
}

// `error` starts as Good, so each expected code shows the constructor wrote it. A missing file is
// a read error, while text, an empty file and empty bytes are all invalid zips.
TEST(ModFilesTest, ZipOpenFailures) {
    test::TempFolder folder;
    ModOpenError error = ModOpenError::Good;
    ZipModFileHandle missing(folder / "missing.mvm", error);
    EXPECT_EQ(error, ModOpenError::ReadError);
    ZipModFileHandle text(folder.write("text.mvm", "this is no archive"), error);
    EXPECT_EQ(error, ModOpenError::InvalidZip);
    ZipModFileHandle empty_file(folder.write("empty.mvm", ""), error);
    EXPECT_EQ(error, ModOpenError::InvalidZip);
    ZipModFileHandle empty_span(std::span<const uint8_t>{}, error);
    EXPECT_EQ(error, ModOpenError::InvalidZip);
}

// The limits cap each file at 200 bytes and all reads together at 250. The 300-byte file is
// refused and does not count toward the total. The two 100-byte reads bring the total to 200, so a
// third would reach 300 and is refused.
TEST(ModFilesTest, ZipReadsAreCapped) {
    test::TempFolder folder;
    const std::filesystem::path archive = folder / "big.mvm";
    test::write_mod_archive(archive, {{"small.bin", std::string(100, 's')}, {"large.bin", std::string(300, 'l')}});
    ModOpenError error;
    ZipModFileHandle handle(archive, error, ModReadLimits{200, 250});
    ASSERT_EQ(error, ModOpenError::Good);
    bool exists = true;
    EXPECT_TRUE(handle.read_file("large.bin", exists).empty()); // over the per-file cap
    EXPECT_FALSE(exists);
    EXPECT_EQ(handle.read_file("small.bin", exists).size(), 100u);
    EXPECT_EQ(handle.read_file("small.bin", exists).size(), 100u);
    EXPECT_TRUE(handle.read_file("small.bin", exists).empty()); // 300 bytes would pass the total
    EXPECT_FALSE(exists);
}

// The archive opens fine in both cases. Only the read fails when the declared size is off by one
// in either direction.
TEST(ModFilesTest, ZipEntryMustInflateToItsDeclaredSize) {
    const test::Bytes content = test::pattern_bytes(4000, 3, true);
    for (uint64_t declared : {uint64_t(3999), uint64_t(4001)}) {
        SCOPED_TRACE(declared);
        test::ZipBuilder builder;
        builder.deflated("mod.json", content);
        builder.entries[0].uncompressed_size = declared;
        const test::Bytes bytes = builder.build();
        ModOpenError error;
        ZipModFileHandle handle(bytes, error);
        ASSERT_EQ(error, ModOpenError::Good);
        bool exists = true;
        EXPECT_TRUE(handle.read_file("mod.json", exists).empty());
        EXPECT_FALSE(exists);
    }
}

// A sub-folder is not a file, so reading it clears `exists`.
TEST(ModFilesTest, LooseFolder) {
    test::TempFolder folder;
    test::write_mod_folder(folder / "loose", sample_files);
    ModOpenError error = ModOpenError::DoesNotExist;
    LooseModFileHandle handle(folder / "loose", error);
    ASSERT_EQ(error, ModOpenError::Good);
    expect_common_reads(handle);

    // A sub-folder is no file; names that would leave the folder are absent.
    folder.write("outside.txt", "secret");
    bool exists = true;
    EXPECT_FALSE(handle.file_exists("sub"));
    EXPECT_TRUE(handle.read_file("sub", exists).empty());
    EXPECT_FALSE(exists);
    // Names that climb out with "..", directly or after a sub-folder, are treated as absent. So is
    // an absolute path to a real file.
    for (const std::string& name :
         std::vector<std::string>{"../outside.txt", "sub/../../outside.txt", (folder / "outside.txt").string()}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(handle.file_exists(name));
        EXPECT_TRUE(handle.read_file(name, exists).empty());
        EXPECT_FALSE(exists);
    }
}

TEST(ModFilesTest, LooseFolderCapsAndOpenFailures) {
    test::TempFolder folder;
    test::write_mod_folder(folder / "loose", {{"data.bin", std::string(64, 'd')}});
    ModOpenError error;
    // A 63-byte per-file cap refuses the 64-byte file, however large the total cap.
    LooseModFileHandle capped(folder / "loose", error, ModReadLimits{63, 1000});
    bool exists = true;
    EXPECT_TRUE(capped.read_file("data.bin", exists).empty());
    EXPECT_FALSE(exists);

    // Pointing the loose handle at a file rather than a folder gives NotAFileOrFolder.
    LooseModFileHandle on_file(folder.write("file.txt", "x"), error);
    EXPECT_EQ(error, ModOpenError::NotAFileOrFolder);
}

} // namespace
} // namespace morvex::mods
