#pragma once
// Applies ROM patches in the BPS format ("BPS1"), which mods carry as
// "patch.bps". Patches come from downloaded mods, so every number, offset and
// length is checked and the three CRC-32 values of the footer (source, target,
// patch) are verified; a patch that fails any check is invalid, never a crash.

#include <cstdint>
#include <span>
#include <vector>

namespace morvex::patcher {

enum class PatchResult : uint32_t {
    Success = 0,
    InvalidPatch = 1,
    WrongSourceSize = 2,
};

// The largest image a patch may produce: the cartridge's address window.
inline constexpr uint64_t max_target_size = 0x10000000ull;

// On Success `out` holds the patched image; otherwise it is left unchanged.
PatchResult patch_rom(std::span<const uint8_t> rom, std::span<const uint8_t> patch, std::vector<uint8_t>& out);

} // namespace morvex::patcher
