// Archives come from users: damaged or hostile ones must fail cleanly. Run this
// under the address and undefined-behaviour sanitizers to see that they do.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>

#include "morvex_test/zip_builder.h"
#include "zip/zip.h"

namespace {

using morvex::test::Bytes;
using morvex::test::ZipBuilder;
using morvex::test::ZipBuilderEntry;
using zip::Archive;
using zip::Error;

// Writes the value low byte first, the byte order zip fields use; poke16 does the same for two
// bytes.
void poke32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        bytes[at + i] = uint8_t(value >> (8 * i));
    }
}

void poke16(Bytes& bytes, size_t at, uint16_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

// Reads the archive's only entry whole and again streamed; both must agree,
// and the stream never hands over more than the entry declares.
Error read_only_entry(const Bytes& bytes, const zip::Limits& limits = {}) {
    Archive archive;
    // A failed open is returned as it is, and nothing is read.
    if (Error error = archive.open_memory(bytes, limits); error != Error::None) {
        return error;
    }
    Bytes content;
    const Error whole = archive.read(archive.entries()[0].name, content);
    uint64_t streamed = 0;
    // Extracts the same entry streamed; it must end with the same error as the whole read.
    const Error extracted = zip::extract_entry(
        archive.bytes(), archive.entries()[0],
        [&](uint64_t offset, std::span<const uint8_t> data) {
            EXPECT_EQ(offset, streamed);
            streamed += data.size();
            return true;
        },
        limits);
    EXPECT_EQ(extracted, whole);
    // Even when damaged, the stream may hand over no more than the entry's declared uncompressed
    // size.
    EXPECT_LE(streamed, archive.entries()[0].uncompressed_size);
    return whole;
}

TEST(ZipDamage, EntriesThatLieAboutTheirDataAreRefused) {
    // Each row builds a one-entry archive whose header disagrees with its data. The number after
    // the data is the size the entry declares, and the content is 1000 bytes, so 999 and 1001 are
    // off by one.
    const Bytes content = morvex::test::pattern_bytes(1000, 5, true);
    const Bytes deflated = morvex::test::raw_deflate(content);
    // Takes a real zstd frame out of a built entry so it can be reused under wrong declared sizes.
    Bytes zstd_frame = ZipBuilder().zstd("z", content).entries[0].data;
    Bytes noise = morvex::test::pattern_bytes(300, 6, false);
    struct Case {
        const char* what;
        ZipBuilderEntry entry;
        Error expected;
    };
    const Case cases[] = {
        {"stored sizes differ", {"e", 0, content, 999}, Error::SizeMismatch},
        {"deflate declared longer", {"e", 8, deflated, 1001}, Error::SizeMismatch},
        {"deflate declared shorter", {"e", 8, deflated, 999}, Error::SizeMismatch},
        {"deflate garbage", {"e", 8, noise, 1000}, Error::CorruptData},
        {"deflate cut short", {"e", 8, Bytes(deflated.begin(), deflated.begin() + 20), 1000}, Error::CorruptData},
        {"zstd declared longer", {"e", 93, zstd_frame, 1001}, Error::SizeMismatch},
        {"zstd declared shorter", {"e", 93, zstd_frame, 999}, Error::SizeMismatch},
        {"zstd garbage", {"e", 93, noise, 1000}, Error::CorruptData},
        {"lzma", {"e", 14, noise, 1000}, Error::UnsupportedMethod},
        {"encrypted", {"e", 0, content, 1000, 0, 0, 1}, Error::Encrypted},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(read_only_entry(ZipBuilder().raw(row.entry).build()), row.expected);
    }
}

TEST(ZipDamage, ZipBombsAreRefusedBeforeAndWhileDecompressing) {
    // 8 MiB of zeros must deflate below 64 KiB, a ratio above 128. The cap below is 1 MiB.
    const Bytes zeros(8 << 20, 0);
    const Bytes deflated = morvex::test::raw_deflate(zeros);
    ASSERT_LT(deflated.size(), 64u << 10);
    zip::Limits limits;
    limits.max_entry_size = 1 << 20;
    // Honest about its size: refused by the cap before any output is made.
    EXPECT_EQ(read_only_entry(ZipBuilder().raw({"bomb", 8, deflated, zeros.size()}).build(), limits),
              Error::EntryTooLarge);
    EXPECT_EQ(read_only_entry(ZipBuilder().zstd("bomb", zeros).build(), limits), Error::EntryTooLarge);
    // Lying about its size: output stops at the declared size.
    EXPECT_EQ(read_only_entry(ZipBuilder().raw({"bomb", 8, deflated, 4096}).build(), limits), Error::SizeMismatch);
    Bytes zstd_frame = ZipBuilder().zstd("z", zeros).entries[0].data;
    EXPECT_EQ(read_only_entry(ZipBuilder().raw({"bomb", 93, zstd_frame, 4096}).build(), limits), Error::SizeMismatch);
}

// One entry named "n" with 4 stored bytes: local header at 0 (35 bytes with
// name and data), central record at 35, end record at 82.
Bytes one_entry() { return ZipBuilder().stored("n", {1, 2, 3, 4}).build(); }

TEST(ZipDamage, OffsetsAndLengthsAreBoundedByTheArchive) {
    constexpr size_t central = 35;
    constexpr size_t end = 82;
    // The 22-byte end record follows offset 82, so the archive is 104 bytes. The local header is
    // 30 bytes plus the name "n" and the 4 data bytes, so the central record starts at 35. That
    // record is 46 bytes plus the name, so the end record starts at 82.
    ASSERT_EQ(one_entry().size(), end + 22);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
        Error expected;
    };
    // Field offsets follow the zip layout. central+42 is the local header offset and central+20
    // the compressed size. 26 and 28 are the local name and extra lengths. end+8 holds both entry
    // counts (0x00020002 sets both to 2), end+12 the directory size and end+16 its offset. An
    // extra length of 71 moves the data to 102..106, past the end at 104.
    const Case cases[] = {
        {"local header offset past the end", central + 42, 0xFFFFFFF0, 4, Error::BadLocalHeader},
        {"local header offset at the directory", central + 42, uint32_t(central), 4, Error::BadLocalHeader},
        {"local name length past the end", 26, 0xFFFF, 2, Error::BadLocalHeader},
        {"local extra length moving the data past the end", 28, 71, 2, Error::DataOutOfBounds},
        {"compressed size past the end", central + 20, 0x7FFFFFFF, 4, Error::DataOutOfBounds},
        {"entry count above the directory", end + 8, 0x00020002, 4, Error::BadCentralDirectory},
        {"directory size past the end record", end + 12, 1000, 4, Error::BadCentralDirectory},
        {"directory offset past the end", end + 16, 0xFFFFFF00, 4, Error::BadCentralDirectory},
        {"central name length past the directory", central + 28, 0x4000, 2, Error::BadCentralDirectory},
        {"central signature", central, 0x12345678, 4, Error::BadCentralDirectory},
        {"spanned archive", end + 4, 1, 2, Error::MultiDisk},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        Bytes bytes = one_entry();
        if (row.width == 4) {
            poke32(bytes, row.at, row.value);
        } else {
            poke16(bytes, row.at, uint16_t(row.value));
        }
        EXPECT_EQ(read_only_entry(bytes), row.expected);
    }
}

// Opens a damaged archive and reads every entry. Either the archive fails to
// open, and then shows no entries, or it opens, and then each read either
// succeeds, filling exactly the entry's declared size, or fails with an error
// and hands out nothing: never both, and nothing is written past the output.
// Returns the number of entries read.
size_t read_everything(const Bytes& bytes) {
    // Sixteen bytes past the output, filled with 0xA5, catch any write beyond the span the read
    // was given.
    constexpr size_t guard = 16;
    zip::Limits limits;
    limits.max_entry_size = 4 << 20;
    Archive archive;
    if (archive.open_memory(bytes, limits) != Error::None) {
        EXPECT_FALSE(archive.is_open());
        EXPECT_TRUE(archive.entries().empty());
        return 0;
    }
    EXPECT_TRUE(archive.is_open());
    size_t good = 0;
    for (const zip::Entry& entry : archive.entries()) {
        // A damaged declared size is clamped to the 4 MiB cap before allocating. An entry claiming
        // 1 GiB gets a 4 MiB buffer, and its read must then fail.
        const size_t size = size_t(std::min<uint64_t>(entry.uncompressed_size, limits.max_entry_size));
        Bytes output(size + guard, 0xA5);
        const Error error = archive.read(entry, std::span<uint8_t>(output.data(), size));
        EXPECT_TRUE(std::all_of(output.begin() + ptrdiff_t(size), output.end(), [](uint8_t b) { return b == 0xA5; }))
            << entry.name;
        if (size < entry.uncompressed_size) {
            EXPECT_NE(error, Error::None) << entry.name << ": larger than its output, yet read";
        }
        // find returns only the entry that wins for its name. Reading by name is compared only for
        // that entry, since for a duplicate it would read a different one.
        if (archive.find(entry.name) == &entry) {
            // Prefilled with three bytes, so a failed read by name must leave it empty.
            Bytes whole{1, 2, 3};
            const Error by_name = archive.read(entry.name, whole);
            EXPECT_EQ(by_name == Error::None, error == Error::None) << entry.name;
            EXPECT_EQ(whole.size(), by_name == Error::None ? entry.uncompressed_size : 0u) << entry.name;
        }
        good += error == Error::None;
    }
    return good;
}

Bytes sample_archive(bool zip64) {
    Bytes content = morvex::test::pattern_bytes(3000, 11, true);
    return ZipBuilder()
        .stored("stored.bin", content)
        .deflated("dir\\deflated.bin", content)
        .zstd("zstd.bin", content)
        .stored("empty", {})
        .build(zip64);
}

TEST(ZipDamage, TruncatedArchivesFailCleanly) {
    for (bool zip64 : {false, true}) {
        const Bytes whole = sample_archive(zip64);
        EXPECT_EQ(read_everything(whole), 4u);
        // Every prefix shorter than the whole archive, including the empty one, must be refused at
        // open.
        for (size_t length = 0; length < whole.size(); length++) {
            Bytes cut(whole.begin(), whole.begin() + length);
            Archive archive;
            EXPECT_NE(archive.open_memory(cut), Error::None) << length;
            read_everything(cut);
        }
    }
}

TEST(ZipDamage, MutatedArchivesFailCleanly) {
    // A fixed seed makes every run mutate the same bytes, so a failing round can be repeated.
    std::mt19937 random(20261214);
    for (bool zip64 : {false, true}) {
        const Bytes whole = sample_archive(zip64);
        size_t refused = 0;
        size_t read = 0;
        for (int round = 0; round < 4000; round++) {
            Bytes bytes = whole;
            // One to six changed bytes per round.
            int changes = 1 + int(random() % 6);
            for (int i = 0; i < changes; i++) {
                size_t at = random() % bytes.size();
                // Mostly near the directory and headers, where lengths live.
                if (random() % 2 == 0 && bytes.size() > 200) {
                    at = bytes.size() - 1 - random() % 200;
                }
                // Three kinds of change: a random byte, 0xFF, or one flipped bit.
                switch (random() % 3) {
                case 0: bytes[at] = uint8_t(random()); break;
                case 1: bytes[at] = 0xFF; break;
                default: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
                }
            }
            const size_t good = read_everything(bytes);
            refused += good == 0;
            read += good;
            // Stops at the first failing round and names it, rather than piling up failures over
            // 4000 rounds.
            if (testing::Test::HasFailure()) {
                FAIL() << "round " << round << (zip64 ? " (zip64)" : "");
            }
        }
        // The mutations reach both sides: archives refused and entries read.
        EXPECT_GT(refused, 0u);
        EXPECT_GT(read, 0u);
    }
}

} // namespace
