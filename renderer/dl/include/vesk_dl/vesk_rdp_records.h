#pragma once
// Records the RDP state keeps and shares with the frame state, the draw calls
// and the GPU side. Plain values with no operations of their own. The TMEM load
// records, which the texture side reads too, live in the renderer's base.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "vesk_base/vesk_load_records.h"

namespace Vesk {

// Alignment of rectangles, scissors and viewports set by the renderer's
// extended commands. Offsets and bounds are 10.2 fixed point; an origin below
// 0x800 anchors an edge at origin x color width / 256.
struct ExtendedAlignment {
    uint16_t leftOrigin = 0x0800;
    uint16_t rightOrigin = 0x0800;
    int32_t leftOffset = 0;
    int32_t topOffset = 0;
    int32_t rightOffset = 0;
    int32_t bottomOffset = 0;
    int32_t minX = INT32_MIN;
    int32_t minY = INT32_MIN;
    int32_t maxX = INT32_MAX;
    int32_t maxY = INT32_MAX;
};

static_assert(sizeof(ExtendedAlignment) == 36);

} // namespace Vesk

namespace interop {

// The RDP other mode as the shaders read it (omL, omH): L is the second word of
// the set-other-mode command, H the low 24 bits of its first word.
struct OtherMode {
    uint32_t L = 0;
    uint32_t H = 0;

    uint32_t cycleType() const { return (H >> 20) & 3; }
};

// The colour combiner (ccL, ccH): L is the first word of the set-combine
// command as it came (its command byte is ignored by every reader), H the second.
struct ColorCombiner {
    uint32_t L = 0;
    uint32_t H = 0;

    // Shared input codes of one selector: type 0 to 3 is subtract A, subtract
    // B, multiply, add; cycle false the first cycle. Colour codes: 0 combined,
    // 1 texel 0, 2 texel 1, 3 primitive, 4 shade, 5 environment, 6 key center,
    // 7 key scale, 8 combined alpha, 9 texel 0 alpha, 10 texel 1 alpha, 11
    // primitive alpha, 12 shade alpha, 13 environment alpha, 14 LOD fraction,
    // 15 primitive LOD fraction, 16 noise, 17 K4, 18 K5, 19 one, 20 zero.
    // Alpha codes: 0 combined, 1 texel 0, 2 texel 1, 3 primitive, 4 shade, 5
    // environment, 6 LOD fraction, 7 primitive LOD fraction, 8 one, 9 zero.
    uint32_t decodeColorInput(uint32_t type, bool cycle) const;
    uint32_t decodeAlphaInput(uint32_t type, bool cycle) const;
    // Whether the combiner samples texture `index` (0 or 1) under the other
    // mode's cycle type. A one-cycle combiner is read from its second-cycle
    // selectors; `separateTexels` tells whether texel 1 there counts as texture
    // 1 (true) or, like texel 0, as texture 0 (false).
    bool usesTexture(const OtherMode& otherMode, uint32_t index, bool separateTexels) const;

    // vesk_color_combiner_text.cpp: the developer tools' texts, in the
    // microcode's constant names.
    // The colour codes of decodeColorInput.
    enum class ColorInput : uint32_t {
        Combined = 0,
        Texel0,
        Texel1,
        Primitive,
        Shade,
        Environment,
        KeyCenter,
        KeyScale,
        CombinedAlpha,
        Texel0Alpha,
        Texel1Alpha,
        PrimitiveAlpha,
        ShadeAlpha,
        EnvAlpha,
        LODFraction,
        PrimLODFraction,
        Noise,
        K4,
        K5,
        One,
        Zero,
    };
    // "C_TEXEL0" and so on; "C_UNKNOWN" outside the enumeration.
    const char* colorInputText(ColorInput input) const;
    // "(A(a) - B(b)) * C(c) + D(d)" with the operands' names and raw field
    // values; cycle 0 reads the first cycle's fields, any other value the second's.
    std::string cycleColorText(uint8_t cycle) const;
    std::string cycleAlphaText(uint8_t cycle) const;
};

// A tile descriptor in the GPU's tile buffer.
struct RDPTile {
    int32_t fmt = 0;
    int32_t siz = 0;
    int32_t stride = 0;
    int32_t address = 0;
    int32_t palette = 0;
    int32_t masks = 0;
    int32_t maskt = 0;
    float shifts = 0.0f;
    float shiftt = 0.0f;
    float uls = 0.0f;
    float ult = 0.0f;
    float lrs = 0.0f;
    float lrt = 0.0f;
    int32_t cms = 0;
    int32_t cmt = 0;
    uint32_t nativeSampler = 0;
};

static_assert(sizeof(OtherMode) == 8 && sizeof(ColorCombiner) == 8);
static_assert(sizeof(RDPTile) == 64);
static_assert(offsetof(RDPTile, shifts) == 28 && offsetof(RDPTile, cms) == 52 &&
              offsetof(RDPTile, nativeSampler) == 60);

} // namespace interop

namespace Vesk {

// An RGBA8888 word (R in the top byte) as four floats in 0..1.
struct RDPColor {
    static void decode(uint32_t rgba, float out[4]) {
        out[0] = float((rgba >> 24) & 0xFF) / 255.0f;
        out[1] = float((rgba >> 16) & 0xFF) / 255.0f;
        out[2] = float((rgba >> 8) & 0xFF) / 255.0f;
        out[3] = float(rgba & 0xFF) / 255.0f;
    }
};

} // namespace Vesk
