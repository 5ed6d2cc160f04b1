/*
 * Checks zip::Archive on archives from the Python writer and from ZipBuilder. It covers entry
 * order, exact names, directory and symlink marks, and whole reads by name or by entry. It also
 * covers streamed extraction through extract_entry and the errors from opening bad files. Each
 * test calls entries or read only after open returned Error::None.
 */
#include <gtest/gtest.h>

#include "morvex_test/python_zip.h"
#include "zip/zip.h"

namespace {

using morvex::test::Bytes;
using morvex::test::PythonZipEntry;
using morvex::test::TempFolder;
using morvex::test::ZipBuilder;
using zip::Archive;
using zip::Error;

// The string's bytes without a terminating zero.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(ZipArchive, ReadsWhatPythonWrites) {
    TempFolder folder;
    // Covers empty, small, repetitive and noisy data under both stored and deflate, plus a
    // directory entry. Names ending in "/" go with the "dir" method.
    const std::vector<PythonZipEntry> written = {
        {"empty.bin", "stored", {}},
        {"small.txt", "stored", text("hello zip")},
        {"deflated/empty.bin", "deflate", {}},
        {"deflated/text.txt", "deflate", text("the same words again and again and again and again")},
        {"deflated/pattern.bin", "deflate", morvex::test::pattern_bytes(1 << 20, 7, true)},
        {"deflated/noise.bin", "deflate", morvex::test::pattern_bytes(200000, 8, false)},
        {"stored/noise.bin", "stored", morvex::test::pattern_bytes(70000, 9, false)},
        {"folder/", "dir", {}},
    };
    std::filesystem::path path = folder.path() / "pack.zip";
    // The writer returns an empty string on success; any other text is its error, and the assert
    // prints it.
    ASSERT_EQ(morvex::test::write_python_zip(path, written, "an archive comment"), "");

    Archive archive;
    ASSERT_EQ(archive.open_file(path), Error::None);
    // Entries keep the order they were written in, so index i lines up with written[i].
    ASSERT_EQ(archive.entries().size(), written.size());
    for (size_t i = 0; i < written.size(); i++) {
        const zip::Entry& entry = archive.entries()[i];
        SCOPED_TRACE(written[i].name);
        EXPECT_EQ(entry.name, written[i].name);
        EXPECT_EQ(entry.is_directory, written[i].method == "dir");
        Bytes content;
        ASSERT_EQ(archive.read(entry.name, content), Error::None);
        EXPECT_EQ(content, written[i].content);
    }
}

TEST(ZipArchive, EntriesStreamInBoundedPiecesUntilTheReceiverRefuses) {
    // 3 MiB of content, so with pieces of at most 1 MiB the stream must use at least three calls.
    const Bytes content = morvex::test::pattern_bytes(3 << 20, 11, false);
    ZipBuilder builder;
    builder.stored("stored.bin", content).deflated("deflated.bin", content).zstd("zstd.bin", content);
    const Bytes bytes = builder.build();
    Archive archive;
    ASSERT_EQ(archive.open_memory(bytes), Error::None);
    for (const zip::Entry& entry : archive.entries()) {
        SCOPED_TRACE(entry.name);
        Bytes streamed;
        size_t pieces = 0;
        // Each piece must start exactly where the bytes kept so far end, which proves pieces
        // arrive in order with no gap or overlap.
        const auto keep = [&](uint64_t offset, std::span<const uint8_t> data) {
            EXPECT_EQ(offset, streamed.size());
            EXPECT_LE(data.size(), size_t(1) << 20);
            streamed.insert(streamed.end(), data.begin(), data.end());
            ++pieces;
            return true;
        };
        ASSERT_EQ(zip::extract_entry(archive.bytes(), entry, keep, {}), Error::None);
        EXPECT_EQ(streamed, content);
        EXPECT_GE(pieces, 3u);
        // A receiver that cannot write stops the extraction at once.
        size_t calls = 0;
        // Returns true on the first call and false on the second. Exactly two calls and
        // WriteFailed show that nothing more is delivered after a refusal.
        const auto refuse_second = [&](uint64_t, std::span<const uint8_t>) { return ++calls < 2; };
        EXPECT_EQ(zip::extract_entry(archive.bytes(), entry, refuse_second, {}), Error::WriteFailed);
        EXPECT_EQ(calls, 2u);
    }
}

TEST(ZipArchive, SymbolicLinksWrittenOnUnixAreMarked) {
    TempFolder folder;
    const std::filesystem::path path = folder.path() / "links.zip";
    // The link entry's content is its target path. Only the is_symlink mark is checked; nothing is
    // resolved.
    ASSERT_EQ(morvex::test::write_python_zip(path, {{"link.mvm", "symlink", text("/etc/passwd")},
                                                    {"file.mvm", "stored", text("data")},
                                                    {"folder/", "dir", {}}}),
              "");
    Archive archive;
    ASSERT_EQ(archive.open_file(path), Error::None);
    ASSERT_EQ(archive.entries().size(), 3u);
    EXPECT_TRUE(archive.entries()[0].is_symlink);
    EXPECT_FALSE(archive.entries()[1].is_symlink);
    EXPECT_FALSE(archive.entries()[2].is_symlink);
}

TEST(ZipArchive, NamesAreExactAndTheLaterDuplicateWins) {
    TempFolder folder;
    std::filesystem::path path = folder.path() / "names.zip";
    // A backslash is kept as a name character, not read as a folder separator. The two "a.png"
    // entries differ in method and content, so reading by name shows which one wins.
    ASSERT_EQ(morvex::test::write_python_zip(path, {{"tex\\a.png", "stored", text("backslash")},
                                                    {"a.png", "deflate", text("first")},
                                                    {"a.png", "stored", text("second")}}),
              "");
    Archive archive;
    ASSERT_EQ(archive.open_file(path), Error::None);
    Bytes content;
    ASSERT_EQ(archive.read("tex\\a.png", content), Error::None);
    EXPECT_EQ(content, text("backslash"));
    EXPECT_EQ(archive.read("tex/a.png", content), Error::NotFound);
    ASSERT_EQ(archive.read("a.png", content), Error::None);
    EXPECT_EQ(content, text("second"));
    // Lookup is case-sensitive.
    EXPECT_EQ(archive.find("A.PNG"), nullptr);
}

TEST(ZipArchive, ReadsZstdAndZip64Records) {
    Bytes big = morvex::test::pattern_bytes(300000, 3, true);
    // The same four entries are built once with plain records and once with zip64 records; every
    // read must match both times.
    for (bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "zip64" : "plain");
        Bytes bytes = ZipBuilder()
                          .zstd("z.dds", big)
                          .zstd("z-empty.bin", {})
                          .stored("s.bin", text("stored"))
                          .deflated("d.bin", big)
                          .build(zip64);
        Archive archive;
        ASSERT_EQ(archive.open_memory(bytes), Error::None);
        ASSERT_EQ(archive.entries().size(), 4u);
        Bytes content;
        ASSERT_EQ(archive.read("z.dds", content), Error::None);
        EXPECT_EQ(content, big);
        // An empty zstd entry must read back as empty content.
        ASSERT_EQ(archive.read("z-empty.bin", content), Error::None);
        EXPECT_TRUE(content.empty());
        ASSERT_EQ(archive.read("s.bin", content), Error::None);
        EXPECT_EQ(content, text("stored"));
        ASSERT_EQ(archive.read("d.bin", content), Error::None);
        EXPECT_EQ(content, big);
    }
}

TEST(ZipArchive, ReadLeavesBytesAfterTheEntryAlone) {
    Bytes content = morvex::test::pattern_bytes(100, 1, false);
    Bytes bytes = ZipBuilder().stored("a", content).deflated("b", content).zstd("c", content).build();
    Archive archive;
    ASSERT_EQ(archive.open_memory(bytes), Error::None);
    for (const zip::Entry& entry : archive.entries()) {
        SCOPED_TRACE(entry.name);
        // 99 bytes is one short of the 100-byte entry and must be refused. The 200-byte buffer
        // gets the content in its first 100 bytes and keeps the 0xEE fill in the rest.
        Bytes small(99, 0xEE);
        EXPECT_EQ(archive.read(entry, small), Error::BufferTooSmall);
        Bytes large(200, 0xEE);
        ASSERT_EQ(archive.read(entry, large), Error::None);
        EXPECT_TRUE(std::equal(content.begin(), content.end(), large.begin()));
        EXPECT_EQ(Bytes(large.begin() + 100, large.end()), Bytes(100, 0xEE));
    }
}

TEST(ZipArchive, MappingFailuresAreReported) {
    TempFolder folder;
    Archive archive;
    // A missing file and a zero-length file both fail at mapping. A file that maps but holds text
    // is refused as NotAnArchive.
    EXPECT_EQ(archive.open_file(folder.path() / "missing.zip"), Error::MappingFailed);
    EXPECT_EQ(archive.open_file(folder.write("empty.zip", Bytes())), Error::MappingFailed);
    EXPECT_EQ(archive.open_file(folder.write("text.zip", std::string("not an archive at all"))), Error::NotAnArchive);
    // After the failed opens the archive does not report itself as open.
    EXPECT_FALSE(archive.is_open());
}

} // namespace
