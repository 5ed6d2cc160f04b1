/*
 * Applies a BPS patch to a ROM image and produces the patched image. patch_rom checks the magic,
 * the declared sizes and the three CRC32 values in the footer. It then hands the body to
 * apply_actions, which walks the action stream through Reader and appends bytes to a fresh vector.
 * That vector is moved into the caller's output only after the target size and CRC match, so out
 * is untouched on any failure.
 */
#include "morvex/bps_patcher.h"

#include <zlib.h>

#include <algorithm>

#include <cstring>
#include <new>
#include <optional>

namespace morvex::patcher {

namespace {

// The footer holds three little-endian CRC32 values: the source at byte 0, the target at byte 4
// and the patch itself at byte 8.
constexpr size_t footer_size = 12;
constexpr uint8_t magic[4] = {'B', 'P', 'S', '1'};

// The low two bits of each action number choose one of these kinds, and the remaining bits hold
// the length minus one.
enum Action : uint64_t { SourceRead = 0, TargetRead = 1, SourceCopy = 2, TargetCopy = 3 };

uint32_t crc32_of(std::span<const uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt; feed large spans in pieces.
    while (!bytes.empty()) {
        // 0x40000000 fits in uInt even where uInt is 32 bits.
        size_t piece = std::min<size_t>(bytes.size(), 0x40000000u);
        crc = crc32(crc, bytes.data(), static_cast<uInt>(piece));
        bytes = bytes.subspan(piece);
    }
    return static_cast<uint32_t>(crc);
}

uint32_t little_endian_u32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Reads the patch body (everything before the footer) front to back.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> body) : body_(body) {}

    size_t position() const { return position_; }
    size_t remaining() const { return body_.size() - position_; }
    bool at_end() const { return position_ == body_.size(); }

    // The BPS variable-length number; nothing when it runs past the body or
    // does not fit in 64 bits.
    std::optional<uint64_t> number() {
        // Each byte adds its low seven bits times shift, and a set high bit ends the number. After
        // a non-final byte, shift grows by 128 and is also added to value. Bytes 0x00 then 0x81
        // trace as 0 + 128 after the first byte, then 128 + 1*128 = 256.
        uint64_t value = 0;
        uint64_t shift = 1;
        while (position_ < body_.size()) {
            uint8_t x = body_[position_++];
            uint64_t part;
            if (__builtin_mul_overflow(static_cast<uint64_t>(x & 0x7F), shift, &part) ||
                __builtin_add_overflow(value, part, &value)) {
                return std::nullopt;
            }
            if (x & 0x80) {
                return value;
            }
            if (__builtin_mul_overflow(shift, uint64_t{128}, &shift) || __builtin_add_overflow(value, shift, &value)) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // The low bit is the sign and the rest is the magnitude, so 5 decodes to -2 and 4 to 2.
    std::optional<int64_t> signed_number() {
        auto n = number();
        if (!n) {
            return std::nullopt;
        }
        int64_t magnitude = static_cast<int64_t>(*n >> 1);
        return (*n & 1) ? -magnitude : magnitude;
    }

    bool skip(uint64_t count) {
        if (count > remaining()) {
            return false;
        }
        position_ += static_cast<size_t>(count);
        return true;
    }

    // Callers check remaining() before calling, because take does no bounds check of its own.
    std::span<const uint8_t> take(uint64_t count) {
        std::span<const uint8_t> bytes = body_.subspan(position_, static_cast<size_t>(count));
        position_ += static_cast<size_t>(count);
        return bytes;
    }

private:
    std::span<const uint8_t> body_;
    size_t position_ = 0;
};

// Adds `delta` to `offset`; the result must lie in [0, limit).
bool move_offset(int64_t& offset, int64_t delta, uint64_t limit) {
    int64_t moved;
    if (__builtin_add_overflow(offset, delta, &moved) || moved < 0 || static_cast<uint64_t>(moved) >= limit) {
        return false;
    }
    offset = moved;
    return true;
}

bool apply_actions(Reader& reader, std::span<const uint8_t> source, uint64_t target_size,
                   std::vector<uint8_t>& output) {
    int64_t source_offset = 0;
    int64_t target_offset = 0;
    while (!reader.at_end()) {
        auto action = reader.number();
        if (!action) {
            return false;
        }
        // Action 9 is binary 1001: kind 1 (TargetRead) with length (9 >> 2) + 1 = 3.
        uint64_t length = (*action >> 2) + 1;
        // Every action appends length bytes, which must fit the declared size.
        if (length > target_size - output.size()) {
            return false;
        }
        switch (*action & 3) {
        case SourceRead: {
            // SourceRead copies from the source at the current output position, not at
            // source_offset.
            size_t start = output.size();
            if (start > source.size() || length > source.size() - start) {
                return false;
            }
            output.insert(output.end(), source.begin() + static_cast<ptrdiff_t>(start),
                          source.begin() + static_cast<ptrdiff_t>(start + length));
            break;
        }
        case TargetRead: {
            if (length > reader.remaining()) {
                return false;
            }
            auto bytes = reader.take(length);
            output.insert(output.end(), bytes.begin(), bytes.end());
            break;
        }
        // source_offset persists across actions, so each SourceCopy delta is relative to where the
        // previous copy ended.
        case SourceCopy: {
            auto delta = reader.signed_number();
            if (!delta || !move_offset(source_offset, *delta, source.size())) {
                return false;
            }
            if (length > source.size() - static_cast<uint64_t>(source_offset)) {
                return false;
            }
            auto begin = source.begin() + source_offset;
            output.insert(output.end(), begin, begin + static_cast<ptrdiff_t>(length));
            source_offset += static_cast<int64_t>(length);
            break;
        }
        case TargetCopy: {
            auto delta = reader.signed_number();
            // The new target_offset must point into bytes already written, since the limit is the
            // current output size.
            if (!delta || !move_offset(target_offset, *delta, output.size())) {
                return false;
            }
            // Byte by byte: the copy may read what it has just appended.
            for (uint64_t i = 0; i < length; i++) {
                output.push_back(output[static_cast<size_t>(target_offset++)]);
            }
            break;
        }
        }
    }
    return true;
}

} // namespace

PatchResult patch_rom(std::span<const uint8_t> rom, std::span<const uint8_t> patch, std::vector<uint8_t>& out) {
    // The patch must at least hold the magic and the footer.
    if (patch.size() < sizeof(magic) + footer_size || std::memcmp(patch.data(), magic, sizeof(magic)) != 0) {
        return PatchResult::InvalidPatch;
    }
    std::span<const uint8_t> footer = patch.last(footer_size);
    Reader reader(patch.first(patch.size() - footer_size));
    // This cannot fail, because the size check above guarantees the magic lies inside the body.
    reader.skip(sizeof(magic));
    auto source_size = reader.number();
    auto target_size = reader.number();
    auto metadata_size = reader.number();
    if (!source_size || !target_size || !metadata_size || !reader.skip(*metadata_size)) {
        return PatchResult::InvalidPatch;
    }
    if (*source_size != rom.size()) {
        return PatchResult::WrongSourceSize;
    }
    if (*target_size > max_target_size) {
        return PatchResult::InvalidPatch;
    }
    // The patch CRC covers everything except its own last four bytes. The ROM is checked against
    // the source CRC before any action runs.
    if (crc32_of(patch.first(patch.size() - 4)) != little_endian_u32(footer.data() + 8) ||
        crc32_of(rom) != little_endian_u32(footer.data())) {
        return PatchResult::InvalidPatch;
    }

    std::vector<uint8_t> output;
    try {
        // A declared size that the allocator refuses is reported as an invalid patch, so bad_alloc
        // does not propagate.
        output.reserve(static_cast<size_t>(*target_size));
    } catch (const std::bad_alloc&) {
        return PatchResult::InvalidPatch;
    }
    // The actions must produce exactly target_size bytes, and those bytes must match the target
    // CRC.
    if (!apply_actions(reader, rom, *target_size, output) || output.size() != *target_size ||
        crc32_of(output) != little_endian_u32(footer.data() + 4)) {
        return PatchResult::InvalidPatch;
    }
    out = std::move(output);
    return PatchResult::Success;
}

} // namespace morvex::patcher
