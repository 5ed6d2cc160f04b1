// Compressed asset files: streams from the test-side compressor decode to
// their data through the half-buffer refills and the tree rebuilds; the
// cartridge reads stay inside the stored file and the ROM; short and hostile
// streams stop without writing past the asset.

#include <algorithm>
#include <random>

#include "asset_fixture.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "lzhuf_encoder.h"
#include "game_test/wad_builder.h"

namespace quellmar::test {
namespace {

using namespace quellmar::models;

// Where the test expects the folder's first file to be read from, 0x2800 bytes past the archive's
// start. Reads of exactly 0x2800 bytes are left out by file_reads, so they never count as chunks
// of the file.
constexpr uint32_t first_file = root_archive_offset + 0x2800;
// The stored size of the folder's first file record.
constexpr uint32_t first_record_stored = 8 + 32 + 0x1C;

// Seeded data that reaches every coding path. 150 copies of a 45-byte sentence (6750 bytes) give
// repeated matches, and 3000 'A's give runs of the longest match. The random bytes mostly stay
// literals, and 40 more copies (1800 bytes) let the end repeat earlier text. The total size is
// 11550 plus random_bytes.
std::vector<uint8_t> sample_data(uint32_t random_bytes, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> data;
    const std::string text = "The quick brown fox jumps over the lazy dog; ";
    for (int i = 0; i < 150; i++) data.insert(data.end(), text.begin(), text.end());
    data.insert(data.end(), 3000, 'A');
    for (uint32_t i = 0; i < random_bytes; i++) data.push_back(static_cast<uint8_t>(random()));
    for (int i = 0; i < 40; i++) data.insert(data.end(), text.begin(), text.end());
    return data;
}

class Lzhuf : public AssetFixture {
protected:
    // The data compressed as the folder's only file, loaded under tag 1.
    void load(const std::vector<uint8_t>& data, uint32_t input_bytes, uint32_t extra_stored = 0,
              uint32_t unpacked = 0) {
        // The statistics of this compression let the tests check that rebuilds and full-length
        // matches really happened.
        compressed = lzhuf_compress(data, &statistics);
        std::vector<uint8_t> archive = build_wad(
            {{"PACKED", {{"FILE", 4, compressed, unpacked != 0 ? unpacked : static_cast<uint32_t>(data.size())}}}});
        // Overwrites the stored size in the file's record, so a non-zero extra_stored makes the
        // record claim bytes past the end of the compressed stream.
        put_word(archive, first_record_stored, static_cast<uint32_t>(compressed.size()) + extra_stored);
        set_rom(archive);
        // The loader reads the file in chunks of half this buffer, so 0x400 gives the 0x200-byte
        // chunks the first test checks.
        set_input_buffer(input_bytes);
        // Cleared after the ROM is set, so only the reads made by open are recorded.
        reads.clear();
        open("/PACKED", 1);
    }
    // The decompressed bytes, read from the address the asset entry's data pointer names.
    std::vector<uint8_t> output(uint32_t size) {
        return bytes_at(memory.u32(entry(0) + asset_entry::data.offset), size);
    }
    // Every recorded read except those of exactly 0x2800 bytes, in the order they were made.
    std::vector<CartridgeRead> file_reads() {
        std::vector<CartridgeRead> out;
        for (const CartridgeRead& r : reads) {
            if (r.length != 0x2800) out.push_back(r);
        }
        return out;
    }
    uint32_t stored() { return static_cast<uint32_t>(compressed.size()); }

    std::vector<uint8_t> compressed;
    LzhufStatistics statistics;
};

TEST_F(Lzhuf, DataRoundTripsThroughRefillsAndTreeRebuilds) {
    const std::vector<uint8_t> data = sample_data(40000, 1);
    // With 0x200-byte chunks the stream takes many refills. The assertions below require a tree
    // rebuild and a 60-byte match before the output is compared.
    load(data, 0x400);
    ASSERT_GE(statistics.rebuilds, 1u) << "the data must force a rebuild of the tree";
    ASSERT_EQ(statistics.longest_match, 60u);
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(memory.u16(entry(0) + asset_entry::flags.offset), 2u);
    EXPECT_EQ(output(static_cast<uint32_t>(data.size())), data);

    // Chunks of half the input buffer, each requested once, in order, the last
    // one cut to the end of the stored file.
    const uint32_t chunk = 0x200;
    const std::vector<CartridgeRead> chunks = file_reads();
    // Chunks rounded up: a stream of 4660 bytes gives (4660 + 511) / 512 = 10 chunks.
    const uint32_t expected_chunks = (stored() + chunk - 1) / chunk;
    ASSERT_EQ(chunks.size(), expected_chunks);
    // The first half of the input buffer, 0x2800 bytes into the loader's memory; the second half
    // follows 0x200 bytes on.
    const uint32_t half_a = loader_memory_address + 0x2800;
    // Only the first chunk is read blocking; each later one is queued while the other half is
    // decoded.
    EXPECT_TRUE(chunks[0].blocking);
    EXPECT_EQ(chunks[0].rom, first_file);
    EXPECT_EQ(chunks[0].destination, half_a);
    for (uint32_t c = 1; c < chunks.size(); c++) {
        EXPECT_FALSE(chunks[c].blocking) << c;
        EXPECT_EQ(chunks[c].rom, first_file + c * chunk) << c;
        // Chunks alternate halves: even-numbered chunks land in the first half, odd-numbered ones
        // in the second.
        EXPECT_EQ(chunks[c].destination, half_a + (c % 2) * chunk) << c;
        // The last chunk is cut to what is left: with 4660 stored bytes, chunk 9 is min(512, 4660
        // − 4608) = 52 bytes.
        EXPECT_EQ(chunks[c].length, std::min(chunk, stored() - c * chunk)) << c;
    }
    EXPECT_EQ(memory.u32(kernel::dma_queue.address + 8), 0u) << "every requested chunk was waited for";
    EXPECT_EQ(call(heap_check), 1u);
}

TEST_F(Lzhuf, AFileThatFitsTheBufferIsReadOnce) {
    const std::vector<uint8_t> data = sample_data(100, 2);
    load(data, 0x4000);
    // A 0x4000 buffer has 0x2000-byte halves, and the file must fit in one of them for the
    // single-read path.
    ASSERT_LT(stored(), 0x2000u);
    EXPECT_EQ(output(static_cast<uint32_t>(data.size())), data);
    const std::vector<CartridgeRead> chunks = file_reads();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_TRUE(chunks[0].blocking);
    EXPECT_EQ(chunks[0].length, stored());
    // The flag at lzhuf_single_read records that the whole file came in one read.
    EXPECT_EQ(memory.u8(lzhuf_single_read.address), 1u);
}

TEST_F(Lzhuf, AFileOfExactlyHalfTheBufferTakesTheSingleRead) {
    const std::vector<uint8_t> data = sample_data(500, 3);
    const uint32_t size = static_cast<uint32_t>(lzhuf_compress(data).size());
    // A buffer of twice the stored size makes each half exactly the file's size, the boundary
    // where one read still suffices.
    load(data, 2 * size);
    EXPECT_EQ(output(static_cast<uint32_t>(data.size())), data);
    ASSERT_EQ(file_reads().size(), 1u);
    EXPECT_EQ(memory.u8(lzhuf_single_read.address), 1u);
}

TEST_F(Lzhuf, AFileOfTwoChunksIsReadByTheSetUpAlone) {
    std::vector<uint8_t> data;
    // Tries up to eight data lengths until the compressed size is even, so two halves of size / 2
    // bytes cover it exactly. The assertion below stops the test if none was found.
    for (uint32_t extra = 0; extra < 8; extra++) {
        data = sample_data(600 + extra, 4);
        if (lzhuf_compress(data).size() % 2 == 0) break;
    }
    const uint32_t size = static_cast<uint32_t>(lzhuf_compress(data).size());
    ASSERT_EQ(size % 2, 0u);
    // A buffer of the stored size gives two chunks of size / 2 bytes each, both requested while
    // the decoder is set up.
    load(data, size);
    EXPECT_EQ(output(static_cast<uint32_t>(data.size())), data);
    const std::vector<CartridgeRead> chunks = file_reads();
    ASSERT_EQ(chunks.size(), 2u) << "chunks 0 and 1; the switch to the second requests nothing";
    EXPECT_TRUE(chunks[0].blocking);
    EXPECT_FALSE(chunks[1].blocking);
    EXPECT_EQ(chunks[1].rom, first_file + size / 2);
    EXPECT_EQ(chunks[1].length, size / 2);
}

TEST_F(Lzhuf, ReadsNeverPassTheEndOfTheRom) {
    // The file is the last thing on the cartridge, and its record claims more
    // bytes than are left.
    const std::vector<uint8_t> data = sample_data(3000, 5);
    // The record claims 5000 stored bytes more than the stream has, and the reads must still stop
    // at the ROM's end.
    load(data, 0x400, 5000);
    EXPECT_EQ(output(static_cast<uint32_t>(data.size())), data);
    for (const CartridgeRead& r : reads) {
        // Added in 64 bits so that rom + length cannot wrap around and slip past the check.
        EXPECT_LE(static_cast<uint64_t>(r.rom) + r.length, rom.size()) << std::hex << r.rom;
    }
}

TEST_F(Lzhuf, OutputStopsAtTheUnpackedSizeInsideAMatch) {
    const std::vector<uint8_t> data = sample_data(10, 6); // ends in a long repeat
    // Five bytes short of the data. Because the data ends in a repeat, the limit falls inside a
    // match that would have gone on.
    const uint32_t size = static_cast<uint32_t>(data.size()) - 5;
    load(data, 0x4000, 0, size);
    const uint32_t start = memory.u32(entry(0) + asset_entry::data.offset);
    // lzhuf_output holds the decoder's write position after open; it must end at exactly start +
    // size.
    EXPECT_EQ(memory.u32(lzhuf_output.address), start + size) << "nothing written past the asset";
    EXPECT_EQ(output(size), std::vector<uint8_t>(data.begin(), data.begin() + size));
    EXPECT_EQ(call(heap_check), 1u);
}

TEST_F(Lzhuf, ShortAndHostileStreamsStopCleanly) {
    const std::vector<uint8_t> data = sample_data(20000, 7);
    std::vector<uint8_t> packed = lzhuf_compress(data);
    packed.resize(packed.size() / 2);
    std::mt19937 random(8);
    std::vector<uint8_t> noise(3000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    // Three cases: the first half of a real stream with its full size, 3000 random bytes claiming
    // 200000, and one zero byte claiming 5000.
    const struct {
        const char* what;
        std::vector<uint8_t> stream;
        uint32_t unpacked;
    } cases[] = {
        {"truncated", packed, static_cast<uint32_t>(data.size())}, {"noise", noise, 200000}, {"empty-ish", {0}, 5000}};
    for (const auto& c : cases) {
        call(func_80025E6C);
        set_rom(build_wad({{"PACKED", {{"FILE", 4, c.stream, c.unpacked}}}}));
        set_input_buffer(0x400);
        open("/PACKED", 1);
        ASSERT_EQ(count(), 1u) << c.what;
        const uint32_t start = memory.u32(entry(0) + asset_entry::data.offset);
        // The write position may stop anywhere before the claimed size, but never past it.
        EXPECT_LE(memory.u32(lzhuf_output.address), start + c.unpacked) << c.what;
        EXPECT_EQ(call(heap_check), 1u) << c.what;
        // Only the truncated case has the half stream's length, so only that case checks the bytes
        // it still holds.
        if (c.stream.size() == packed.size()) {
            EXPECT_EQ(bytes_at(start, 15000), std::vector<uint8_t>(data.begin(), data.begin() + 15000))
                << "the truncated stream still gave the data it held";
        }
    }
}

TEST_F(Lzhuf, MutatedStreamsNeverWritePastTheAsset) {
    const std::vector<uint8_t> data = sample_data(4000, 9);
    const std::vector<uint8_t> packed = lzhuf_compress(data);
    std::mt19937 random(10);
    for (int round = 0; round < 40; round++) {
        std::vector<uint8_t> stream = packed;
        // Round r flips 1 + r % 8 single bits at random places.
        for (int flips = 0; flips < 1 + round % 8; flips++) {
            stream[random() % stream.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        // Then drops up to just under half of the stream from its end.
        stream.resize(stream.size() - random() % (stream.size() / 2));
        // Claims 1 to 30000 unpacked bytes, often more or fewer than the damaged stream holds.
        const uint32_t unpacked = 1 + random() % 30000;
        call(func_80025E6C);
        set_rom(build_wad({{"PACKED", {{"FILE", 4, stream, unpacked}}}}), random() % 64);
        // Even buffer sizes from 0x100 to 0x4FE, so each half is a whole number of bytes.
        set_input_buffer(0x100 + 2 * (random() % 0x200));
        open("/PACKED", 1);
        ASSERT_EQ(count(), 1u) << round;
        const uint32_t start = memory.u32(entry(0) + asset_entry::data.offset);
        EXPECT_LE(memory.u32(lzhuf_output.address), start + unpacked) << round;
        ASSERT_EQ(call(heap_check), 1u) << round;
        call(func_800263A8);
    }
}

TEST_F(Lzhuf, TheTreeIsRebuiltOnTheUpdateAfterTheRootReachesTheLimit) {
    call(func_80025344);
    // Each of the 314 leaves starts at 1, so the root starts at 314. Then 0x8000 − 314 = 32454
    // updates of symbol 0 bring it to exactly 0x8000, with no rebuild yet.
    for (uint32_t i = 0; i < 0x8000 - 314; i++) call(lzhuf_update, {0});
    // Node 626 is the root, the last of 627 nodes: 314 leaves and 313 inner nodes.
    EXPECT_EQ(memory.u16(lzhuf_freq[626].address), 0x8000u);
    call(lzhuf_update, {0});
    // Symbol 0 had 1 + 32454 counts, halved rounding up to 16228, then one more.
    EXPECT_EQ(memory.u16(lzhuf_freq[626].address), 16229u + 313u);
    uint32_t leaves_of_one = 0, symbol_zero = 0;
    // A son value of 627 or more marks a leaf whose symbol is son − 627, so son 627 is symbol 0.
    for (uint32_t node = 0; node < 627; node++) {
        const int16_t son = static_cast<int16_t>(memory.u16(lzhuf_son[node].address));
        if (son >= 627) {
            const uint16_t f = memory.u16(lzhuf_freq[node].address);
            if (son == 627) symbol_zero = f;
            if (f == 1) leaves_of_one++;
        }
    }
    EXPECT_EQ(symbol_zero, 16229u);
    EXPECT_EQ(leaves_of_one, 313u);
    // The entry just above the root keeps 0xFFFF through the rebuild.
    EXPECT_EQ(memory.u16(lzhuf_freq[627].address), 0xFFFFu);
}

} // namespace
} // namespace quellmar::test
