/*
 * Opens an archive over a span of bytes, which may come from a file mapping the archive owns,
 * indexes its entries by name, and reads entry data through each local header. open_memory parses
 * into a local vector first, so a failed open leaves the archive closed with nothing kept.
 * open_file holds its mapping aside until open_memory succeeds. read_entry checks encryption, the
 * size cap and the destination length before it locates any data, then copies stored bytes or
 * hands deflate and zstd data to the decompressors.
 */
#include "zip/zip.h"

#include <cstring>

namespace zip {

namespace {

constexpr uint32_t local_signature = 0x04034B50;
// The local header has 30 fixed bytes; its name length is at +26 and its extra length at +28.
constexpr uint64_t local_header_size = 30;

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The subtraction runs only after offset <= size holds, so it cannot wrap.
bool fits(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

} // namespace

Archive::Archive() = default;
Archive::~Archive() = default;
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;

Error Archive::open_memory(std::span<const uint8_t> bytes, const Limits& limits) {
    // Closing first means a reopen drops the previous archive even when the new open fails.
    close();
    std::vector<Entry> entries;
    if (Error error = read_central_directory(bytes, entries); error != Error::None) {
        return error;
    }
    bytes_ = bytes;
    entries_ = std::move(entries);
    limits_ = limits;
    by_name_.reserve(entries_.size());
    // The keys are views into the names stored in entries_, so the map is built only after
    // entries_ holds its final strings.
    for (size_t i = 0; i < entries_.size(); i++) {
        // Later records of the same name replace earlier ones, as extraction would.
        by_name_[entries_[i].name] = i;
    }
    open_ = true;
    return Error::None;
}

Error Archive::open_file(const std::filesystem::path& path, const Limits& limits) {
    close();
    auto mapping = std::make_unique<MappedFile>();
    if (!mapping->open(path)) {
        return Error::MappingFailed;
    }
    if (Error error = open_memory(mapping->bytes(), limits); error != Error::None) {
        return error;
    }
    // The mapping is stored only now because open_memory calls close, which would reset mapping_.
    // If the open fails, the local mapping is released on return.
    mapping_ = std::move(mapping);
    return Error::None;
}

void Archive::close() {
    // by_name_ is cleared before entries_ because its keys view the entries' names.
    open_ = false;
    by_name_.clear();
    entries_.clear();
    bytes_ = {};
    mapping_.reset();
}

const Entry* Archive::find(std::string_view name) const {
    auto found = by_name_.find(name);
    return found == by_name_.end() ? nullptr : &entries_[found->second];
}

Error entry_data(std::span<const uint8_t> bytes, const Entry& entry, std::span<const uint8_t>& out) {
    uint64_t size = bytes.size();
    if (!fits(entry.local_header_offset, local_header_size, size)) {
        return Error::BadLocalHeader;
    }
    const uint8_t* header = bytes.data() + entry.local_header_offset;
    if (read32(header) != local_signature) {
        return Error::BadLocalHeader;
    }
    // The name and extra lengths come from the local header and may differ from the central
    // record. The sum cannot overflow, because the offset is at most size and at most 30 + 2 ×
    // 65535 is added.
    uint64_t start = entry.local_header_offset + local_header_size + read16(header + 26) + read16(header + 28);
    if (start > size) {
        return Error::BadLocalHeader;
    }
    if (!fits(start, entry.compressed_size, size)) {
        return Error::DataOutOfBounds;
    }
    out = bytes.subspan(size_t(start), size_t(entry.compressed_size));
    return Error::None;
}

Error read_entry(std::span<const uint8_t> bytes, const Entry& entry, std::span<uint8_t> dst, const Limits& limits) {
    if (entry.is_encrypted) {
        return Error::Encrypted;
    }
    if (entry.uncompressed_size > limits.max_entry_size) {
        return Error::EntryTooLarge;
    }
    if (dst.size() < entry.uncompressed_size) {
        return Error::BufferTooSmall;
    }
    std::span<const uint8_t> source;
    if (Error error = entry_data(bytes, entry, source); error != Error::None) {
        return error;
    }
    // Trimming the target makes each decompressor produce exactly uncompressed_size bytes.
    std::span<uint8_t> target = dst.first(size_t(entry.uncompressed_size));
    switch (Method(entry.method)) {
    case Method::Stored:
        // A stored entry with compressed size 10 and uncompressed size 12 yields SizeMismatch.
        if (entry.compressed_size != entry.uncompressed_size) {
            return Error::SizeMismatch;
        }
        if (!source.empty()) {
            memcpy(target.data(), source.data(), source.size());
        }
        return Error::None;
    case Method::Deflate: return inflate_raw(source, target);
    case Method::Zstd: return decompress_zstd(source, target);
    }
    // Method values outside the enum match no case and end here.
    return Error::UnsupportedMethod;
}

Error Archive::data(const Entry& entry, std::span<const uint8_t>& out) const { return entry_data(bytes_, entry, out); }

Error Archive::read(const Entry& entry, std::span<uint8_t> dst) const {
    return read_entry(bytes_, entry, dst, limits_);
}

Error Archive::read(std::string_view name, std::vector<uint8_t>& out) const {
    // Whatever fails, the caller is handed nothing, not what `out` held before.
    out.clear();
    const Entry* entry = find(name);
    if (entry == nullptr) {
        return Error::NotFound;
    }
    // The cap is checked before resize, so a huge declared size never allocates.
    if (entry->uncompressed_size > limits_.max_entry_size) {
        return Error::EntryTooLarge;
    }
    out.resize(size_t(entry->uncompressed_size));
    const Error error = read(*entry, out);
    if (error != Error::None) {
        out.clear();
    }
    return error;
}

} // namespace zip
