#pragma once
// VI mode records (the SDK's OSViMode: type, the common registers, then two
// fields) for synthetic games and cartridges.

#include <array>
#include <cstdint>

namespace morvex::test {

// NTSC low resolution, 16 bits a pixel, 320 wide, with no gamma, dither or
// divot, showing all 240 lines (the console's usual mode shows 237), so every
// line of a 320 x 240 image reaches the screen.
inline constexpr std::array<uint32_t, 20> ntsc_320x240_vi_mode = {
    0x02000000u, 0x3202u, 320, 0x03E52239u, 0x20Du, 0xC15u, 0x0C150C15u, 0x006C02ECu, 0x200u, 0, 0x280u,
    0x400u,      0x00250205u, 0x000E0204u, 2, 0x280u, 0x400u, 0x00250205u, 0x000E0204u, 2};

// The SDK's own NTSC low-resolution mode (LAN1): 16 bits a pixel, 320 wide,
// gamma, gamma dither and divot on, showing 237 of the image's 240 lines.
inline constexpr std::array<uint32_t, 20> ntsc_lan1_vi_mode = {
    0x02000000u, 0x311Eu, 320, 0x03E52239u, 0x20Du, 0xC15u, 0x0C150C15u, 0x006C02ECu, 0x200u, 0, 0x280u,
    0x400u,      0x002501FFu, 0x000E0204u, 2, 0x280u, 0x400u, 0x002501FFu, 0x000E0204u, 2};

} // namespace morvex::test
