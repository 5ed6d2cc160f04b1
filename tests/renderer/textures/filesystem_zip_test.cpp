/*
 * Checks the zip-backed texture pack through the FileSystem interface. The fixture writes pack.vkz
 * with a Python zip writer. The archive holds a backslashed name, names that share the prefix
 * "pack", a directory entry, a duplicated name and an lzma entry. Tests check which names are
 * listed and loadable, and how a base folder narrows names and strips its prefix. They also check
 * that load needs a buffer at least the entry's size and writes no further, and that empty, cut,
 * corrupted, oversized or encrypted input gives no pack, a left-out entry or a failed load.
 */
#include <gtest/gtest.h>

#include <set>

#include "morvex_test/python_zip.h"
#include "morvex_test/zip_builder.h"
#include "vesk_textures/vesk_filesystem.h"

namespace {

using morvex::test::Bytes;
using morvex::test::TempFolder;
using morvex::test::ZipBuilder;
using Vesk::FileSystem;
using Vesk::FileSystemZip;

// Copies the characters byte for byte, with no terminating zero.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Walks begin() to end() into a sorted set, so tests compare names regardless of order; a name
// yielded twice would show only once.
std::set<std::string> listing(const FileSystem& fileSystem) {
    std::set<std::string> names;
    for (auto it = fileSystem.begin(), end = fileSystem.end(); it != end; ++it) {
        names.insert(*it);
    }
    return names;
}

// Sizes the buffer from getSize, so the load must fill exactly that many bytes; a failed load
// returns a marker text so a mismatch prints something readable.
Bytes loadAll(const FileSystem& fileSystem, const std::string& name) {
    Bytes content(fileSystem.getSize(name));
    if (!fileSystem.load(name, content.data(), content.size())) {
        return text("<load failed>");
    }
    return content;
}

class FileSystemZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive = folder.path() / "pack.vkz";
        // Setup succeeds only when the writer returns the empty text. The entries cover name
        // normalisation, prefix matching, a directory, a later and longer duplicate, and a
        // compression method the pack leaves out.
        ASSERT_EQ(morvex::test::write_python_zip(archive,
                                                 {
                                                     {"tex\\a.png", "deflate", text("backslashed")},
                                                     {"pack/x.dds", "stored", text("x in pack")},
                                                     {"packed/y.dds", "stored", text("y")},
                                                     {"other/z.dds", "deflate", text("z")},
                                                     {"pack/sub/", "dir", {}},
                                                     {"dup.png", "deflate", text("first")},
                                                     {"dup.png", "stored", text("second, longer")},
                                                     {"lzma.png", "lzma", text("lzma")},
                                                 }),
                  "");
    }

    TempFolder folder;
    std::filesystem::path archive;
};

TEST_F(FileSystemZipTest, ListsAndLoadsUnderPackNames) {
    auto pack = FileSystemZip::create(archive, "");
    ASSERT_NE(pack, nullptr);
    // Five names: the backslash became a slash, while the directory entry and the lzma entry are
    // absent.
    EXPECT_EQ(listing(*pack),
              (std::set<std::string>{"tex/a.png", "pack/x.dds", "packed/y.dds", "other/z.dds", "dup.png"}));
    EXPECT_EQ(loadAll(*pack, "tex/a.png"), text("backslashed"));
    // Only the normalised spelling is known.
    EXPECT_FALSE(pack->exists("tex\\a.png"));
    // The later of the two dup.png entries is the one loaded.
    EXPECT_EQ(loadAll(*pack, "dup.png"), text("second, longer"));
    EXPECT_FALSE(pack->exists("lzma.png"));
    // An entry that is left out reports size 0 as well as not existing.
    EXPECT_EQ(pack->getSize("lzma.png"), 0u);
    EXPECT_FALSE(pack->exists("pack/sub/"));
    // Case is kept as given.
    EXPECT_EQ(pack->makeCanonical("A/B.png"), "A/B.png");
}

TEST_F(FileSystemZipTest, BaseFolderSelectsThePackRoot) {
    auto pack = FileSystemZip::create(archive, "pack");
    ASSERT_NE(pack, nullptr);
    // Only entries under "pack/" remain, with that prefix removed; packed/y.dds shares the letters
    // but not the folder.
    EXPECT_EQ(listing(*pack), (std::set<std::string>{"x.dds"}));
    EXPECT_EQ(loadAll(*pack, "x.dds"), text("x in pack"));
    // The base folder is given without its separator.
    auto doubled = FileSystemZip::create(archive, "pack/");
    ASSERT_NE(doubled, nullptr);
    // With the trailing slash no entry matches, and the empty pack's iterators compare equal.
    EXPECT_TRUE(listing(*doubled).empty());
    EXPECT_TRUE(doubled->begin() == doubled->end());
}

TEST_F(FileSystemZipTest, LoadNeedsRoomAndLeavesTheRestAlone) {
    // 100 bytes, so the buffers below are one byte short of and twice the entry's size.
    Bytes content = morvex::test::pattern_bytes(100, 3, false);
    std::filesystem::path path =
        folder.write("hundred.vkz", ZipBuilder().zstd("z.dds", content).stored("s.dds", content).build());
    auto pack = FileSystemZip::create(path, "");
    ASSERT_NE(pack, nullptr);
    for (const char* name : {"z.dds", "s.dds"}) {
        SCOPED_TRACE(name);
        Bytes small(99);
        // A 99-byte buffer, one byte short, is refused for both the zstd and the stored entry.
        EXPECT_FALSE(pack->load(name, small.data(), small.size()));
        // Filled with 0x5A so the bytes past the entry's 100 can be checked as untouched.
        Bytes large(200, 0x5A);
        ASSERT_TRUE(pack->load(name, large.data(), large.size()));
        EXPECT_TRUE(std::equal(content.begin(), content.end(), large.begin()));
        EXPECT_EQ(Bytes(large.begin() + 100, large.end()), Bytes(100, 0x5A));
    }
    // An unknown name fails even with a null buffer of size zero.
    EXPECT_FALSE(pack->load("missing.dds", nullptr, 0));
}

TEST_F(FileSystemZipTest, UnreadableArchivesGiveNoPack) {
    // An empty file, a missing path and a file of plain text all give null.
    EXPECT_EQ(FileSystemZip::create(folder.write("empty.vkz", Bytes()), ""), nullptr);
    EXPECT_EQ(FileSystemZip::create(folder.path() / "missing.vkz", ""), nullptr);
    EXPECT_EQ(FileSystemZip::create(folder.write("text.vkz", std::string("no archive here")), ""), nullptr);
    // Constructing directly on a missing path gives an object that reports it is not open.
    FileSystemZip closed(folder.path() / "missing.vkz", "");
    EXPECT_FALSE(closed.isOpen());
}

TEST_F(FileSystemZipTest, EntriesThatCannotBeReadAreLeftOutOrFail) {
    Bytes content = morvex::test::pattern_bytes(1000, 4, true);
    // 2 << 20 zero bytes, that is 2 MiB, which deflate to a small stream.
    Bytes zeros(2 << 20, 0);
    // Deflate entry whose header claims 8 GiB uncompressed.
    morvex::test::ZipBuilderEntry huge{"huge.dds", 8, morvex::test::raw_deflate(zeros), uint64_t(8) << 30};
    // Stored entry whose last given field is 1; the test expects it to be left out of the pack.
    morvex::test::ZipBuilderEntry encrypted{"locked.dds", 0, content, content.size(), 0, 0, 1};
    // Deflates the same 2 MiB of zeros but claims only 4096 bytes.
    morvex::test::ZipBuilderEntry lying{"lying.dds", 8, morvex::test::raw_deflate(zeros), 4096};
    Bytes bytes = ZipBuilder().raw(huge).raw(encrypted).raw(lying).zstd("good.dds", content).build(true);
    auto pack = FileSystemZip::create(folder.write("hostile.vkz", bytes), "");
    ASSERT_NE(pack, nullptr);
    // Claimed sizes beyond the cap never reach a caller that sizes a buffer.
    EXPECT_FALSE(pack->exists("huge.dds"));
    EXPECT_FALSE(pack->exists("locked.dds"));
    Bytes buffer(4096);
    // A buffer of exactly the claimed 4096 bytes cannot hold what the data inflates to, and load
    // reports failure.
    EXPECT_FALSE(pack->load("lying.dds", buffer.data(), buffer.size()));
    // The bad entries do not stop a good zstd entry in the same archive from loading in full.
    EXPECT_EQ(loadAll(*pack, "good.dds"), content);
}

TEST_F(FileSystemZipTest, DamagedArchivesFailCleanly) {
    Bytes whole = ZipBuilder()
                      .stored("a.dds", morvex::test::pattern_bytes(500, 1, false))
                      .deflated("b.png", morvex::test::pattern_bytes(500, 2, true))
                      .zstd("c.dds", morvex::test::pattern_bytes(500, 3, true))
                      .build();
    // Tries every seventh prefix length from 1 up. Zip keeps its central directory at the end, so
    // each cut loses it and create must return null.
    for (size_t length = 1; length < whole.size(); length += 7) {
        EXPECT_EQ(FileSystemZip::create(folder.write("cut.vkz", Bytes(whole.begin(), whole.begin() + length)), ""),
                  nullptr)
            << length;
    }
    // Damaged data behind an intact directory: listed, but loads fail.
    Bytes damaged = whole;
    // Flips every third byte from offset 40 and stops 200 bytes short of the end, so the trailing
    // directory survives and the pack still opens.
    for (size_t i = 40; i < 1400 && i < damaged.size() - 200; i += 3) {
        damaged[i] ^= 0x5A;
    }
    auto pack = FileSystemZip::create(folder.write("damaged.vkz", damaged), "");
    ASSERT_NE(pack, nullptr);
    for (const char* name : {"b.png", "c.dds"}) {
        // The buffer is sized from the listed size, so a failure comes from the data and not from
        // a short buffer.
        Bytes buffer(pack->getSize(name));
        EXPECT_FALSE(pack->load(name, buffer.data(), buffer.size())) << name;
    }
}

} // namespace
