#pragma once
// A small but complete mod for symbol-file tests: two sections with functions
// and every kind of relocation, and one of each link-level declaration.

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "N64Morvex/context.h"

namespace n64morvex_test {

N64Morvex::Context sample_mod();
std::vector<uint8_t> sample_image();
const std::unordered_map<uint32_t, uint16_t>& sample_base_sections();

// Byte offsets of the blocks in the file that symbols_to_bin_v1 writes for
// sample_mod().
namespace sample_offsets {
inline constexpr size_t strings = 52;
inline constexpr size_t section0 = 96;
inline constexpr size_t section0_funcs = 124;
inline constexpr size_t section0_relocs = 140;
inline constexpr size_t section1 = 220;
inline constexpr size_t section1_funcs = 248;
inline constexpr size_t dependencies = 256;
inline constexpr size_t imports = 280;
inline constexpr size_t dependency_events = 304;
inline constexpr size_t replacements = 316;
inline constexpr size_t exports = 332;
inline constexpr size_t callbacks = 344;
inline constexpr size_t events = 352;
inline constexpr size_t hooks = 360;
inline constexpr size_t end = 376;
} // namespace sample_offsets

// A fuzz run's length or seed from the environment variable `name`.
unsigned fuzz_setting(const char* name, unsigned fallback);

inline void put_u32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace n64morvex_test
