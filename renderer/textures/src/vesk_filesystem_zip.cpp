/*
 * Lists a zip archive's entries once, at construction, into a table keyed by name, and serves
 * reads from a memory mapping of the archive file. The constructor maps the archive and reads its
 * entry list with zip::Archive. It keeps only file entries that have a known compression method,
 * are not encrypted, fit the size limit and lie under the base folder, whose prefix it strips from
 * the name. load rebuilds a zip::Entry from the stored record and decompresses into the caller's
 * buffer, and iteration walks the table in its own order. create returns null when the archive
 * could not be mapped or read.
 */
#include "vesk_textures/vesk_filesystem.h"

#include <unordered_map>

#include "zip/zip.h"

namespace Vesk {

namespace {

using ZipEntries = std::unordered_map<std::string, FileSystemZipInfo>;

// Walks the entry table through a pair of table iterators; atEnd marks the position past the last
// entry.
class FileSystemZipIterator : public FileSystemIteratorImplementation {
public:
    // The end position stands at no node.
    FileSystemZipIterator() = default;
    // An empty table gives atEnd at once, so begin() of an empty pack equals end().
    FileSystemZipIterator(ZipEntries::const_iterator node, ZipEntries::const_iterator last)
        : node(node), last(last), atEnd(node == last) {}

    const std::string& value() override { return node->first; }

    void increment() override {
        ++node;
        atEnd = node == last;
    }

    bool compare(const FileSystemIteratorImplementation* other) const override {
        auto* zip = dynamic_cast<const FileSystemZipIterator*>(other);
        if (zip == nullptr) {
            return false;
        }
        // Every iterator that has reached `last` equals the shared end iterator, which holds no
        // usable node; only two live positions compare their nodes.
        if (atEnd || zip->atEnd) {
            return atEnd == zip->atEnd;
        }
        return node == zip->node;
    }

private:
    ZipEntries::const_iterator node;
    ZipEntries::const_iterator last;
    bool atEnd = true;
};

// Turns the archive's numeric method into ZipCompression; any other method gives false, and the
// constructor then leaves that entry out.
bool compressionOf(uint16_t method, ZipCompression& compression) {
    switch (zip::Method(method)) {
    case zip::Method::Stored: compression = ZipCompression::None; return true;
    case zip::Method::Deflate: compression = ZipCompression::Deflate; return true;
    case zip::Method::Zstd: compression = ZipCompression::Zstd; return true;
    }
    return false;
}

} // namespace

// The mapping must stay open for as long as loads happen, since load decompresses straight from
// its bytes; endIterator is shared so end() allocates nothing.
struct FileSystemZip::Implementation {
    ZipEntries entries;
    std::shared_ptr<FileSystemZipIterator> endIterator;
    std::filesystem::path archivePath;
    zip::MappedFile mapping;
    zip::Limits limits;
    std::string basePrefix;
    bool open = false;
};

FileSystemZip::FileSystemZip(const std::filesystem::path& archive, const std::string& baseFolder)
    : implementation(std::make_unique<Implementation>()) {
    Implementation& zip = *implementation;
    zip.entries.max_load_factor(1.0f);
    zip.archivePath = archive;
    // An empty base folder lists the whole archive; with "pack" the prefix is "pack/", so
    // "pack/a/b.png" is listed as "a/b.png" and "other/x.png" is skipped.
    zip.basePrefix = baseFolder.empty() ? std::string() : baseFolder + "/";
    zip.endIterator = std::make_shared<FileSystemZipIterator>();
    // A failed mapping leaves open false, so create returns null.
    if (!zip.mapping.open(archive)) {
        return;
    }
    // The reader is only needed for listing; afterwards the table and the
    // mapping are all an open pack holds.
    zip::Archive reader;
    zip.open = reader.open_memory(zip.mapping.bytes(), zip.limits) == zip::Error::None;
    if (!zip.open) {
        return;
    }
    zip.entries.reserve(reader.entries().size());
    for (const zip::Entry& entry : reader.entries()) {
        ZipCompression compression;
        if (entry.is_directory || !compressionOf(entry.method, compression)) {
            continue;
        }
        // Packs come from users: an entry that could not be read anyway is left
        // out, so nobody sizes a buffer from its claimed length.
        if (entry.is_encrypted || entry.uncompressed_size > zip.limits.max_entry_size) {
            continue;
        }
        std::string name = toForwardSlashes(entry.name);
        if (!zip.basePrefix.empty()) {
            // Names are compared after slash conversion, so an entry stored with backslashes still
            // matches the prefix.
            if (name.compare(0, zip.basePrefix.size(), zip.basePrefix) != 0) {
                continue;
            }
            name.erase(0, zip.basePrefix.size());
        }
        // The later record of a name wins, as in extraction.
        FileSystemZipInfo& info = zip.entries[name];
        info.localHeaderOffset = entry.local_header_offset;
        info.compressedSize = entry.compressed_size;
        info.uncompressedSize = entry.uncompressed_size;
        info.crc32 = entry.crc32;
        info.compression = compression;
    }
}

FileSystemZip::~FileSystemZip() = default;

std::unique_ptr<FileSystemZip> FileSystemZip::create(const std::filesystem::path& archive,
                                                     const std::string& baseFolder) {
    auto zip = std::make_unique<FileSystemZip>(archive, baseFolder);
    if (!zip->isOpen()) {
        return nullptr;
    }
    return zip;
}

bool FileSystemZip::isOpen() const { return implementation->open; }

FileSystem::Iterator FileSystemZip::begin() const {
    const ZipEntries& entries = implementation->entries;
    return Iterator(std::make_shared<FileSystemZipIterator>(entries.cbegin(), entries.cend()));
}

FileSystem::Iterator FileSystemZip::end() const { return Iterator(implementation->endIterator); }

bool FileSystemZip::load(const std::string& name, uint8_t* dst, size_t dstSize) const {
    auto found = implementation->entries.find(name);
    // Refuses a buffer smaller than the entry's uncompressed size before touching the archive; a
    // larger buffer is accepted.
    if (found == implementation->entries.end() || dstSize < found->second.uncompressedSize) {
        return false;
    }
    const FileSystemZipInfo& info = found->second;
    zip::Entry entry;
    entry.local_header_offset = info.localHeaderOffset;
    entry.compressed_size = info.compressedSize;
    entry.uncompressed_size = info.uncompressedSize;
    entry.crc32 = info.crc32;
    // Converts the stored compression back into the method number read_entry expects; the record
    // holds only what the read needs.
    switch (info.compression) {
    case ZipCompression::None: entry.method = uint16_t(zip::Method::Stored); break;
    case ZipCompression::Deflate: entry.method = uint16_t(zip::Method::Deflate); break;
    case ZipCompression::Zstd: entry.method = uint16_t(zip::Method::Zstd); break;
    }
    // Succeeds only when read_entry reports zip::Error::None.
    return zip::read_entry(implementation->mapping.bytes(), entry, std::span<uint8_t>(dst, dstSize),
                           implementation->limits) == zip::Error::None;
}

size_t FileSystemZip::getSize(const std::string& name) const {
    auto found = implementation->entries.find(name);
    // A missing name and an empty entry both give 0.
    return found == implementation->entries.end() ? 0 : size_t(found->second.uncompressedSize);
}

bool FileSystemZip::exists(const std::string& name) const { return implementation->entries.count(name) != 0; }

// Table keys are already the names iteration yields, so the name is returned unchanged and is not
// looked up.
std::string FileSystemZip::makeCanonical(const std::string& name) const { return name; }

} // namespace Vesk
