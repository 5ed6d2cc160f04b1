#pragma once
// The synthetic game's frame: a display list in RDRAM, built for either the
// F3D or the F3DEX2 command family, with what it draws (overlapping fill
// rectangles under a scissor, a copy-mode texture rectangle of an RGBA16
// texture, a one-cycle texture rectangle of a colour-indexed texture, and
// flat-shaded triangles under an orthographic projection that puts vertices on
// pixel corners), and the picture the N64 would show for it.

#include <cstdint>
#include <span>
#include <vector>

#include "vesk_dl/vesk_gbi.h"

namespace pellnor::test {

enum class Family { F3D, F3DEX2 };

constexpr uint32_t frame_width = 320;
constexpr uint32_t frame_height = 240;
// Physical address of the first 320 x 240 RGBA16 colour image.
constexpr uint32_t frame_address = 0x200000;

// Made-up microcode of each family, recognised by the digest of its first
// bytes: the renderer's database for these tests.
std::span<const Vesk::GBISegment> microcode_text_segments();
std::span<const Vesk::GBISegment> microcode_data_segments();

struct FrameTask {
    uint32_t ucode;     // physical
    uint32_t ucode_data;
    uint32_t list;      // physical address of the top-level display list
    uint32_t list_size; // bytes
};

// Writes the family's microcode, the textures, matrices, viewport, vertices
// and the display list drawing into `colour_image` (physical) into RDRAM.
FrameTask write_frame(uint8_t* rdram, Family family, uint32_t colour_image);

// The picture as RGBA16 words (alpha bit set), row after row, and for each
// pixel how many rings of neighbours around it (at most 2) hold its colour:
// comparisons leave out shape edges, which the GPU's tie-break and the
// presentation's filter decide.
struct ExpectedFrame {
    std::vector<uint16_t> colours;
    std::vector<uint8_t> depth;
};
ExpectedFrame expected_frame();

// 8-bit channels of an RGBA16 colour, as a UNORM target holds them.
uint8_t red8(uint16_t colour);
uint8_t green8(uint16_t colour);
uint8_t blue8(uint16_t colour);

} // namespace pellnor::test
