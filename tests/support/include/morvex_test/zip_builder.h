#pragma once
// Test fixtures for archive readers: zip archives assembled byte by byte (any
// method, sizes that lie, ZIP64 records) and archives written by Python's zipfile.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "morvex_test/temp_folder.h"

namespace morvex::test {

using Bytes = std::vector<uint8_t>;

struct ZipBuilderEntry {
    std::string name;
    uint16_t method = 0;
    Bytes data;                     // as stored in the archive
    uint64_t uncompressed_size = 0; // as declared in both headers
    uint32_t crc32 = 0;
    uint32_t external_attributes = 0;
    uint16_t flags = 0;
};

class ZipBuilder {
public:
    ZipBuilder& stored(const std::string& name, const Bytes& content);
    ZipBuilder& deflated(const std::string& name, const Bytes& content);
    ZipBuilder& zstd(const std::string& name, const Bytes& content, int level = 3);
    ZipBuilder& raw(const ZipBuilderEntry& entry);
    // With zip64 every size and offset goes through the ZIP64 extra field and
    // the archive ends with the ZIP64 end records.
    Bytes build(bool zip64 = false) const;

    std::vector<ZipBuilderEntry> entries;
};

Bytes raw_deflate(const Bytes& content);
Bytes pattern_bytes(size_t size, uint32_t seed, bool compressible);

Bytes read_file(const std::filesystem::path& path);

} // namespace morvex::test
