#pragma once
// Read-only zip archive reader over bytes in memory or a memory-mapped file.
// Archives come from users (mods, texture packs), so every offset and size
// read from them is checked against the bytes before use, and one entry's
// uncompressed size is capped so that a small archive cannot demand gigabytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zip {

// zip_errors.cpp
enum class Error : uint32_t {
    None = 0,
    MappingFailed,       // the file could not be opened or mapped
    NotAnArchive,        // no end-of-central-directory record
    MultiDisk,           // spanned archives are not read
    BadCentralDirectory, // central directory outside the bytes or malformed
    BadLocalHeader,      // local header missing, malformed or outside the bytes
    DataOutOfBounds,     // an entry's data runs past the end of the archive
    UnsupportedMethod,   // compression other than stored, deflate or zstd
    Encrypted,           // encrypted entries are not read
    EntryTooLarge,       // declared uncompressed size above the cap
    BufferTooSmall,      // destination shorter than the uncompressed size
    SizeMismatch,        // data does not have the declared size
    CorruptData,         // the compressed stream is invalid
    NotFound,            // no entry of that name
    WriteFailed,         // the receiver of an extracted entry refused its bytes
};
const char* error_text(Error error);

// Compression methods of the zip format that this reader decompresses.
enum class Method : uint16_t {
    Stored = 0,
    Deflate = 8,
    Zstd = 93,
};

struct Limits {
    // Largest uncompressed size of one entry that is read (1 GiB).
    uint64_t max_entry_size = uint64_t(1) << 30;
};

// One central-directory record with ZIP64 sizes already applied.
struct Entry {
    std::string name; // bytes as stored, no separator conversion
    uint64_t local_header_offset = 0;
    uint64_t compressed_size = 0;
    uint64_t uncompressed_size = 0;
    uint32_t crc32 = 0;
    uint16_t method = 0;
    uint16_t flags = 0;
    bool is_directory = false;
    bool is_encrypted = false;
    bool is_symlink = false; // written on Unix with a symbolic link's file mode
};

// zip_mapped_file.cpp
// A read-only private mapping of one whole file. Failures print one line to
// standard error and leave the object closed; an empty file cannot be mapped.
class MappedFile {
public:
    MappedFile() = default;
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool open(const std::filesystem::path& path);
    void close();
    bool is_open() const { return data_ != nullptr; }
    const uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }
    std::span<const uint8_t> bytes() const { return {data_, size_t(size_)}; }

private:
    int fd_ = -1;
    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
};

// zip_directory.cpp
// Reads the end-of-central-directory record (and its ZIP64 form) and every
// central-directory entry of `bytes`.
Error read_central_directory(std::span<const uint8_t> bytes, std::vector<Entry>& entries);

// zip_archive.cpp
// The compressed bytes of an entry of the archive `bytes`, located through its
// local header.
Error entry_data(std::span<const uint8_t> bytes, const Entry& entry, std::span<const uint8_t>& out);
// Decompresses the whole entry into the first uncompressed_size bytes of
// `dst`; bytes after them are left as they were. Thread-safe.
Error read_entry(std::span<const uint8_t> bytes, const Entry& entry, std::span<uint8_t> dst, const Limits& limits);

class Archive {
public:
    Archive();
    ~Archive();
    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;

    // The bytes must stay valid while the archive is open.
    Error open_memory(std::span<const uint8_t> bytes, const Limits& limits = {});
    // Maps the file for the life of the archive.
    Error open_file(const std::filesystem::path& path, const Limits& limits = {});
    void close();
    bool is_open() const { return open_; }

    // Entries in central-directory order.
    std::span<const Entry> entries() const { return entries_; }
    // The last entry of that exact name in central-directory order, or null.
    const Entry* find(std::string_view name) const;
    const Limits& limits() const { return limits_; }
    std::span<const uint8_t> bytes() const { return bytes_; }

    // See entry_data and read_entry.
    Error data(const Entry& entry, std::span<const uint8_t>& out) const;
    Error read(const Entry& entry, std::span<uint8_t> dst) const;
    // The named entry whole; `out` is empty after any failure.
    Error read(std::string_view name, std::vector<uint8_t>& out) const;

private:
    std::unique_ptr<MappedFile> mapping_;
    std::span<const uint8_t> bytes_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string_view, size_t> by_name_;
    Limits limits_;
    bool open_ = false;
};

// zip_extract.cpp
// Receives an entry's uncompressed bytes in order, piece by piece, with the
// offset of each piece; false stops the extraction.
using EntrySink = std::function<bool(uint64_t offset, std::span<const uint8_t> data)>;
// Decompresses the entry piece by piece into `sink` without holding it whole,
// stopping as soon as the data would pass its declared size: None when exactly
// uncompressed_size bytes were handed over, WriteFailed when the sink refused.
Error extract_entry(std::span<const uint8_t> bytes, const Entry& entry, const EntrySink& sink, const Limits& limits);

// zip_inflate.cpp
// Raw deflate of `src` into exactly dst.size() bytes.
Error inflate_raw(std::span<const uint8_t> src, std::span<uint8_t> dst);
// One or more zstd frames of `src` into exactly dst.size() bytes.
Error decompress_zstd(std::span<const uint8_t> src, std::span<uint8_t> dst);

} // namespace zip
