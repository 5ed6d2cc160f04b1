/*
 * Finds the end-of-central-directory record by scanning backward from the end of the bytes, and
 * switches to the ZIP64 end record when a locator sits directly before it. It then checks that the
 * directory lies inside the bytes that precede those records. read_central_directory walks the
 * records one at a time, checking each against the directory size before reading it. It decodes
 * names, flags, sizes and attribute bits, and fills 32-bit fields that are all ones from the ZIP64
 * extra field. Any disk number other than 0, or differing per-disk and total counts, is reported
 * as MultiDisk.
 */
#include "zip/zip.h"

#include <algorithm>

namespace zip {

namespace {

constexpr uint32_t end_signature = 0x06054B50;
constexpr uint32_t zip64_end_signature = 0x06064B50;
constexpr uint32_t zip64_locator_signature = 0x07064B50;
constexpr uint32_t central_signature = 0x02014B50;
constexpr size_t end_record_size = 22;
constexpr size_t zip64_end_record_size = 56;
constexpr size_t zip64_locator_size = 20;
constexpr size_t central_record_size = 46;
constexpr uint16_t zip64_extra_id = 0x0001;
// The bit is checked in the low bits of the external attributes.
constexpr uint32_t dos_directory_attribute = 0x10;
// "Version made by" names the writer's system in its high byte; for Unix the
// external attributes hold the file mode in their high half.
constexpr uint8_t unix_system = 3;
constexpr uint32_t unix_file_type_mask = 0170000;
constexpr uint32_t unix_symlink_type = 0120000;

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t read64(const uint8_t* p) { return uint64_t(read32(p)) | (uint64_t(read32(p + 4)) << 32); }

// True when [offset, offset + length) lies inside `size` bytes, without overflow.
bool fits(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// Filled from the end record, then replaced by the 64-bit values when a ZIP64 end record is
// present.
struct DirectoryLocation {
    uint64_t entry_count = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The end record is the last thing in the archive, followed only by its comment
// of at most 65535 bytes; the search takes the last record whose comment ends
// inside the archive.
bool find_end_record(std::span<const uint8_t> bytes, uint64_t& position) {
    if (bytes.size() < end_record_size) {
        return false;
    }
    // With 100 bytes, last is 78 and first is 0. With more than 65557 bytes, first stops the scan
    // at the longest comment distance.
    uint64_t last = bytes.size() - end_record_size;
    uint64_t first = last > 0xFFFF ? last - 0xFFFF : 0;
    // Counting down from last + 1 visits last through first inclusive, without wrapping when first
    // is 0.
    for (uint64_t at = last + 1; at-- > first;) {
        const uint8_t* p = bytes.data() + at;
        if (read32(p) == end_signature && at + end_record_size + read16(p + 20) <= bytes.size()) {
            position = at;
            return true;
        }
    }
    return false;
}

Error locate_directory(std::span<const uint8_t> bytes, DirectoryLocation& where) {
    uint64_t end = 0;
    if (!find_end_record(bytes, end)) {
        return Error::NotAnArchive;
    }
    const uint8_t* record = bytes.data() + end;
    uint16_t disk = read16(record + 4);
    uint16_t directory_disk = read16(record + 6);
    uint16_t entries_here = read16(record + 8);
    uint16_t entries_total = read16(record + 10);
    where.entry_count = entries_total;
    where.size = read32(record + 12);
    where.offset = read32(record + 16);
    // The directory must end before the end record, or before the ZIP64 end record once one is
    // found.
    uint64_t directory_end = end;

    // The locator takes the 20 bytes directly before the end record.
    if (end >= zip64_locator_size && read32(record - zip64_locator_size) == zip64_locator_signature) {
        const uint8_t* locator = record - zip64_locator_size;
        uint64_t zip64_end = read64(locator + 8);
        // MultiDisk results when the value at +16 is above 1 or the value at +4 is nonzero.
        if (read32(locator + 16) > 1 || read32(locator + 4) != 0) {
            return Error::MultiDisk;
        }
        // The ZIP64 end record must end before the locator begins.
        if (!fits(zip64_end, zip64_end_record_size, end - zip64_locator_size)) {
            return Error::BadCentralDirectory;
        }
        const uint8_t* record64 = bytes.data() + zip64_end;
        if (read32(record64) != zip64_end_signature) {
            return Error::BadCentralDirectory;
        }
        // Nonzero disk numbers, or a per-disk entry count that differs from the total, mean a
        // spanned archive.
        if (read32(record64 + 16) != 0 || read32(record64 + 20) != 0 ||
            read64(record64 + 24) != read64(record64 + 32)) {
            return Error::MultiDisk;
        }
        where.entry_count = read64(record64 + 32);
        where.size = read64(record64 + 40);
        where.offset = read64(record64 + 48);
        directory_end = zip64_end;
    } else if (disk != 0 || directory_disk != 0 || entries_here != entries_total) {
        return Error::MultiDisk;
    }

    if (!fits(where.offset, where.size, directory_end)) {
        return Error::BadCentralDirectory;
    }
    // Every record takes at least its fixed part, which bounds the count before
    // anything is reserved for it.
    if (where.entry_count > where.size / central_record_size) {
        return Error::BadCentralDirectory;
    }
    return Error::None;
}

// Replaces the 32-bit fields that are all ones by the values of the ZIP64
// extra field, which holds only those, in this order.
bool apply_zip64_extra(const uint8_t* extra, uint16_t extra_length, Entry& entry, bool need_uncompressed,
                       bool need_compressed, bool need_offset) {
    // When nothing is needed, the extra data is not parsed at all.
    if (!need_uncompressed && !need_compressed && !need_offset) {
        return true;
    }
    size_t at = 0;
    // Each extra field has a 4-byte id and length header, and its body must fit in extra_length.
    while (at + 4 <= extra_length) {
        uint16_t id = read16(extra + at);
        uint16_t length = read16(extra + at + 2);
        at += 4;
        if (at + length > extra_length) {
            return false;
        }
        if (id == zip64_extra_id) {
            const uint8_t* field = extra + at;
            size_t used = 0;
            // If only the compressed size and the offset are all ones, the first 8 bytes give the
            // compressed size and the next 8 give the offset; reading past the field's length
            // fails.
            auto take = [&](uint64_t& value) {
                if (used + 8 > length) {
                    return false;
                }
                value = read64(field + used);
                used += 8;
                return true;
            };
            return (!need_uncompressed || take(entry.uncompressed_size)) &&
                   (!need_compressed || take(entry.compressed_size)) &&
                   (!need_offset || take(entry.local_header_offset));
        }
        at += length;
    }
    // A needed value with no ZIP64 field is an error.
    return false;
}

} // namespace

Error read_central_directory(std::span<const uint8_t> bytes, std::vector<Entry>& entries) {
    // On failure, entries keeps the records read so far; open_memory parses into its own vector
    // and discards them.
    entries.clear();
    DirectoryLocation where;
    if (Error error = locate_directory(bytes, where); error != Error::None) {
        return error;
    }
    entries.reserve(size_t(where.entry_count));
    const uint8_t* directory = bytes.data() + where.offset;
    uint64_t at = 0;
    for (uint64_t index = 0; index < where.entry_count; index++) {
        // The fixed part is checked before it is read, and the whole record, with name, extra and
        // comment, is checked before any of those is read.
        if (!fits(at, central_record_size, where.size)) {
            return Error::BadCentralDirectory;
        }
        const uint8_t* record = directory + at;
        if (read32(record) != central_signature) {
            return Error::BadCentralDirectory;
        }
        uint16_t name_length = read16(record + 28);
        uint16_t extra_length = read16(record + 30);
        uint16_t comment_length = read16(record + 32);
        uint64_t record_length = central_record_size + uint64_t(name_length) + extra_length + comment_length;
        if (!fits(at, record_length, where.size)) {
            return Error::BadCentralDirectory;
        }
        Entry entry;
        entry.flags = read16(record + 8);
        entry.method = read16(record + 10);
        entry.crc32 = read32(record + 16);
        entry.compressed_size = read32(record + 20);
        entry.uncompressed_size = read32(record + 24);
        entry.local_header_offset = read32(record + 42);
        entry.name.assign(reinterpret_cast<const char*>(record + central_record_size), name_length);
        // Bit 0 of the general flags marks encryption.
        entry.is_encrypted = (entry.flags & 1) != 0;
        const uint32_t external_attributes = read32(record + 38);
        entry.is_directory =
            (!entry.name.empty() && entry.name.back() == '/') || (external_attributes & dos_directory_attribute) != 0;
        // The high byte of "version made by" must be 3, and the mode's file type bits must equal
        // the symlink type.
        entry.is_symlink = (read16(record + 4) >> 8) == unix_system &&
                           ((external_attributes >> 16) & unix_file_type_mask) == unix_symlink_type;
        // The extra data starts right after the name.
        bool ok = apply_zip64_extra(record + central_record_size + name_length, extra_length, entry,
                                    entry.uncompressed_size == 0xFFFFFFFF, entry.compressed_size == 0xFFFFFFFF,
                                    entry.local_header_offset == 0xFFFFFFFF);
        if (!ok) {
            return Error::BadCentralDirectory;
        }
        entries.push_back(std::move(entry));
        at += record_length;
    }
    return Error::None;
}

} // namespace zip
