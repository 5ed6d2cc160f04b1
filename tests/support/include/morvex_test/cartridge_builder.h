#pragma once
// Header-only: synthetic cartridge images for tests. There is no game ROM in the
// tests, so images are assembled here in N64 (big-endian) byte order: the header
// fields the runtime reads, and data placed at chosen ROM offsets.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace morvex::test {

class CartridgeBuilder {
public:
    // Offsets of the header fields.
    static constexpr uint32_t entry_offset = 0x08;
    static constexpr uint32_t name_offset = 0x20;
    static constexpr uint32_t name_length = 20;
    static constexpr uint32_t code_offset = 0x1000;

    explicit CartridgeBuilder(uint32_t size = 0x101000) : bytes_(size, 0) {
        word(0, 0x80371240u); // big-endian image marker
    }

    CartridgeBuilder& word(uint32_t offset, uint32_t value) {
        grow(offset + 4);
        for (uint32_t i = 0; i < 4; i++) {
            bytes_[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        }
        return *this;
    }
    CartridgeBuilder& half(uint32_t offset, uint16_t value) {
        grow(offset + 2);
        bytes_[offset] = static_cast<uint8_t>(value >> 8);
        bytes_[offset + 1] = static_cast<uint8_t>(value);
        return *this;
    }
    CartridgeBuilder& place(uint32_t offset, std::span<const uint8_t> data) {
        grow(offset + static_cast<uint32_t>(data.size()));
        std::copy(data.begin(), data.end(), bytes_.begin() + offset);
        return *this;
    }
    // The internal name, padded with spaces to its 20 bytes.
    CartridgeBuilder& name(const std::string& text) {
        for (uint32_t i = 0; i < name_length; i++) {
            bytes_[name_offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
        }
        return *this;
    }
    CartridgeBuilder& entry(uint32_t address) { return word(entry_offset, address); }

    // Distinct bytes for `size` bytes from `offset`: byte i is (seed + i * 7) & 0xFF.
    CartridgeBuilder& pattern(uint32_t offset, uint32_t size, uint8_t seed) {
        grow(offset + size);
        for (uint32_t i = 0; i < size; i++) {
            bytes_[offset + i] = static_cast<uint8_t>(seed + i * 7);
        }
        return *this;
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

    void write(const std::filesystem::path& path) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    }

private:
    void grow(uint32_t end) {
        if (bytes_.size() < end) {
            bytes_.resize(end, 0);
        }
    }
    std::vector<uint8_t> bytes_;
};

} // namespace morvex::test
