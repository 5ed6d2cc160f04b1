/*
 * Builds ZIP archives in memory for tests. The stored, deflated and zstd helpers pack the content,
 * compute its CRC-32 over the uncompressed bytes and append an entry through raw. build then
 * writes each entry's local header and data, a central directory that points back at the recorded
 * offsets, and the end records. With zip64 set, the 32-bit size, offset and count fields hold
 * all-ones markers, and the real values move into extra fields and the ZIP64 end records.
 * raw_deflate, pattern_bytes and read_file supply compressed data, repeatable test content and
 * file contents.
 */
#include "morvex_test/zip_builder.h"

#include "morvex_test/shell.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

namespace morvex::test {

namespace {

// Writes the low 16 bits little-endian and drops any higher bits, so put16(out, 0x12345) appends
// 45 23.
void put16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Little-endian through two put16 calls, low half first: 0x04034B50 becomes 50 4B 03 04.
void put32(Bytes& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put64(Bytes& out, uint64_t v) {
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}

void put_bytes(Bytes& out, const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

// zlib's crc32 seeded with 0 gives the CRC-32 that ZIP headers store; the length is narrowed to
// uInt.
uint32_t crc_of(const Bytes& content) { return uint32_t(crc32(0, content.data(), uInt(content.size()))); }

} // namespace

ZipBuilder& ZipBuilder::stored(const std::string& name, const Bytes& content) {
    // Method 0 keeps the bytes unchanged, so the stored data and the uncompressed size have the
    // same length.
    return raw({name, 0, content, content.size(), crc_of(content)});
}

ZipBuilder& ZipBuilder::deflated(const std::string& name, const Bytes& content) {
    // Method 8 with a raw deflate stream; the CRC and the size still describe the original
    // content.
    return raw({name, 8, raw_deflate(content), content.size(), crc_of(content)});
}

ZipBuilder& ZipBuilder::zstd(const std::string& name, const Bytes& content, int level) {
    // Sized to ZSTD_compressBound so one compress call has room for any input; the buffer is
    // trimmed to the real size afterwards.
    Bytes packed(ZSTD_compressBound(content.size()));
    size_t size = ZSTD_compress(packed.data(), packed.size(), content.data(), content.size(), level);
    if (ZSTD_isError(size)) {
        throw std::runtime_error("zstd compression failed");
    }
    packed.resize(size);
    // Method 93 is the ZIP method id for Zstandard; the stored data is one whole zstd frame.
    return raw({name, 93, packed, content.size(), crc_of(content)});
}

ZipBuilder& ZipBuilder::raw(const ZipBuilderEntry& entry) {
    // Entries keep insertion order and duplicates are not merged; returning *this lets calls
    // chain.
    entries.push_back(entry);
    return *this;
}

Bytes ZipBuilder::build(bool zip64) const {
    Bytes out;
    std::vector<uint64_t> offsets;
    for (const ZipBuilderEntry& e : entries) {
        // Each local header's start is kept for the central directory's offset field.
        offsets.push_back(out.size());
        Bytes extra;
        if (zip64) {
            // Zip64 extended-information field (id 1) with 16 bytes: the uncompressed size, then
            // the compressed size.
            put16(extra, 1);
            put16(extra, 16);
            put64(extra, e.uncompressed_size);
            put64(extra, e.data.size());
        }
        put32(out, 0x04034B50);
        put16(out, zip64 ? 45 : 20);
        put16(out, e.flags);
        put16(out, e.method);
        put32(out, 0); // time and date
        put32(out, e.crc32);
        // Compressed size comes before uncompressed size; with zip64 both are all-ones, which
        // sends readers to the extra field.
        put32(out, zip64 ? 0xFFFFFFFF : uint32_t(e.data.size()));
        put32(out, zip64 ? 0xFFFFFFFF : uint32_t(e.uncompressed_size));
        put16(out, uint32_t(e.name.size()));
        put16(out, uint32_t(extra.size()));
        put_bytes(out, e.name.data(), e.name.size());
        put_bytes(out, extra.data(), extra.size());
        put_bytes(out, e.data.data(), e.data.size());
    }
    uint64_t directory_offset = out.size();
    for (size_t i = 0; i < entries.size(); i++) {
        const ZipBuilderEntry& e = entries[i];
        Bytes extra;
        if (zip64) {
            put16(extra, 1);
            // The central copy also carries the local header offset, so its field grows to 24
            // bytes.
            put16(extra, 24);
            put64(extra, e.uncompressed_size);
            put64(extra, e.data.size());
            put64(extra, offsets[i]);
        }
        put32(out, 0x02014B50);
        put16(out, zip64 ? 45 : 20);
        put16(out, zip64 ? 45 : 20);
        put16(out, e.flags);
        put16(out, e.method);
        put32(out, 0);
        put32(out, e.crc32);
        put32(out, zip64 ? 0xFFFFFFFF : uint32_t(e.data.size()));
        put32(out, zip64 ? 0xFFFFFFFF : uint32_t(e.uncompressed_size));
        put16(out, uint32_t(e.name.size()));
        put16(out, uint32_t(extra.size()));
        put16(out, 0); // comment
        put16(out, 0); // disk
        put16(out, 0); // internal attributes
        put32(out, e.external_attributes);
        // The offset recorded in the first pass; with zip64 it lives only in the extra field.
        put32(out, zip64 ? 0xFFFFFFFF : uint32_t(offsets[i]));
        put_bytes(out, e.name.data(), e.name.size());
        put_bytes(out, extra.data(), extra.size());
    }
    uint64_t directory_size = out.size() - directory_offset;
    if (zip64) {
        // Position of the ZIP64 end record, which the locator written after it must point at.
        uint64_t record = out.size();
        put32(out, 0x06064B50);
        // Counts the bytes after this size field: 44 for the fixed fields, with no extensible
        // data.
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, entries.size());
        put64(out, entries.size());
        put64(out, directory_size);
        put64(out, directory_offset);
        // Locator: disk 0, the offset of the ZIP64 record, and a total of one disk.
        put32(out, 0x07064B50);
        put32(out, 0);
        put64(out, record);
        put32(out, 1);
    }
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    // With zip64, the counts, directory size and offset all become all-ones markers, so readers
    // turn to the ZIP64 record.
    put16(out, zip64 ? 0xFFFF : uint32_t(entries.size()));
    put16(out, zip64 ? 0xFFFF : uint32_t(entries.size()));
    put32(out, zip64 ? 0xFFFFFFFF : uint32_t(directory_size));
    put32(out, zip64 ? 0xFFFFFFFF : uint32_t(directory_offset));
    // Empty archive comment.
    put16(out, 0);
    return out;
}

Bytes raw_deflate(const Bytes& content) {
    z_stream stream{};
    // Negative window bits give raw deflate with no zlib header or trailer, the form ZIP stores;
    // level 6, memory level 8.
    if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // Slack beyond deflateBound so that a single Z_FINISH call can finish the stream.
    Bytes out(deflateBound(&stream, uLong(content.size())) + 16);
    uint8_t none = 0;
    // For empty input the pointer aims at a local byte, so zlib gets a non-null pointer while
    // avail_in is 0.
    stream.next_in = content.empty() ? &none : const_cast<uint8_t*>(content.data());
    stream.avail_in = uInt(content.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    int status = deflate(&stream, Z_FINISH);
    // Called before the status check, so the stream is released on failure too.
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    // total_out is the exact compressed length.
    out.resize(stream.total_out);
    return out;
}

Bytes pattern_bytes(size_t size, uint32_t seed, bool compressible) {
    // The same seed gives the same bytes, since mt19937's sequence is fixed by the standard.
    std::mt19937 random(seed);
    Bytes out(size);
    for (size_t i = 0; i < size; i++) {
        // In compressible mode the value steps up by 7 every 64 bytes, and about one time in four
        // it adds a second random draw. For example, i = 130 gives 14, or 14 plus noise. Otherwise
        // each byte is the low 8 bits of one draw.
        out[i] = compressible ? uint8_t((i / 64) * 7 + (random() % 4 == 0 ? random() : 0)) : uint8_t(random());
    }
    return out;
}

Bytes read_file(const std::filesystem::path& path) {
    // Binary mode keeps the bytes unchanged; the whole file ends up in one vector.
    std::ifstream stream(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

} // namespace morvex::test
