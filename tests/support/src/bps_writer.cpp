/*
 * Builds BPS patch files in memory. The constructor writes "BPS1" followed by the source size,
 * target size and metadata. Actions and raw bytes are then appended, and finish adds the three
 * CRC-32 values without changing the writer. literal_bps_patch shows the usual order: header, one
 * action spanning the whole target, the target bytes, then finish.
 */
#include "morvex_test/bps_writer.h"

#include <zlib.h>

namespace morvex::test {

BpsWriter::BpsWriter(uint64_t source_size, uint64_t target_size, const std::string& metadata) {
    bytes_ = {'B', 'P', 'S', '1'};
    number(source_size);
    number(target_size);
    number(metadata.size());
    bytes_.insert(bytes_.end(), metadata.begin(), metadata.end());
}

// BPS variable-length number: 7 bits per byte, with 0x80 marking the last byte. The value drops by
// one after each non-final byte, so each number has exactly one encoding. For example, 128 encodes
// as 0x00 then 0x80.
void BpsWriter::number(uint64_t value) {
    while (true) {
        uint8_t x = value & 0x7F;
        value >>= 7;
        if (value == 0) {
            bytes_.push_back(0x80 | x);
            return;
        }
        bytes_.push_back(x);
        value--;
    }
}

void BpsWriter::signed_number(int64_t value) {
    // The magnitude is shifted left and the sign is placed in bit 0, so -3 gives (3 << 1) | 1 = 7
    // and 3 gives 6.
    number((static_cast<uint64_t>(value < 0 ? -value : value) << 1) | (value < 0));
}

BpsWriter::Bytes BpsWriter::finish(const Bytes& source, const Bytes& target) const {
    Bytes patch = bytes_;
    append_u32(patch, crc(source));
    append_u32(patch, crc(target));
    // The patch checksum covers every byte before it, including the two CRCs just appended, so the
    // order of these three calls matters.
    append_u32(patch, crc(patch));
    return patch;
}

void BpsWriter::append_u32(Bytes& patch, uint32_t value) {
    // Least significant byte first.
    for (int i = 0; i < 4; i++) patch.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t BpsWriter::crc(const Bytes& data) {
    return static_cast<uint32_t>(crc32(crc32(0, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
}

std::vector<uint8_t> literal_bps_patch(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target) {
    BpsWriter writer(source.size(), target.size());
    writer.action(1, target.size());
    writer.raw(target);
    return writer.finish(source, target);
}

} // namespace morvex::test
