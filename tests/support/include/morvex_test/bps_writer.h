#pragma once
// A small writer of BPS patches ("BPS1"), the ROM patch format mods carry: the
// building blocks of the format, with the footer's real CRC-32 values.

#include <cstdint>
#include <string>
#include <vector>

namespace morvex::test {

class BpsWriter {
public:
    using Bytes = std::vector<uint8_t>;

    BpsWriter(uint64_t source_size, uint64_t target_size, const std::string& metadata = "");
    void number(uint64_t value);
    void signed_number(int64_t value);
    void action(uint64_t kind, uint64_t length) { number(((length - 1) << 2) | kind); }
    void raw(const Bytes& data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    // Appends the footer with the CRC-32 values of the source, target and patch.
    Bytes finish(const Bytes& source, const Bytes& target) const;
    static uint32_t crc(const Bytes& data);
    static void append_u32(Bytes& patch, uint32_t value);

private:
    Bytes bytes_;
};

// A patch that writes `target` whole (one target-read action).
std::vector<uint8_t> literal_bps_patch(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target);

} // namespace morvex::test
