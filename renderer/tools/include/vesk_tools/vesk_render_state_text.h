#pragma once
// The render state of a recorded draw call as the debugger shows it: the other
// modes field by field, an analysis of the blender, the geometry mode bits and
// the names of image formats, pixel sizes and texture addressing modes, all in
// the graphics microcode's own constant names. The texts are built as lines so
// that they can be checked without drawing; drawDescription shows them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Vesk {

// One shown line: its text and, when `value` is not empty, a value drawn after
// it on the same line. Indented lines belong to the line above them.
struct DescriptionLine {
    DescriptionLine(std::string text, std::string value = {}, uint8_t indent = 0)
        : text(std::move(text)), value(std::move(value)), indent(indent) {}

    std::string text;
    std::string value;
    uint8_t indent = 0;

    bool operator==(const DescriptionLine&) const = default;
};

using Description = std::vector<DescriptionLine>;

// What the blender computes for an other mode (cycle type from the high word).
struct BlenderAnalysis {
    struct Cycle {
        uint32_t p = 0;
        uint32_t a = 0;
        uint32_t m = 0;
        uint32_t b = 0;
        bool passthrough = false;
        bool numeratorCanOverflow = false;
        bool usesFramebufferColor = false;
    };

    int32_t cyclesUsed = 0;
    int32_t cyclesComputed = 0;
    bool simpleEmulation = true;
    // 0 none, 1 or 2: which approximation stands in when simple emulation fails.
    int32_t approximation = 0;
    Cycle cycles[2];
};

// vesk_render_state_text.cpp
BlenderAnalysis analyzeBlender(uint32_t otherModeL, uint32_t otherModeH);
// The low word's lines, the blender's at their end.
Description otherModeLowDescription(uint32_t otherModeL, uint32_t otherModeH);
Description blenderDescription(uint32_t otherModeL, uint32_t otherModeH);
Description otherModeHighDescription(uint32_t otherModeH);
// The cull and smooth-shading masks are the microcode's, recorded with the call.
Description geometryModeDescription(uint32_t geometryMode, uint32_t cullMask, uint32_t smoothShadingMask);
// "G_IM_FMT_RGBA", "G_IM_SIZ_16b", "G_TX_CLAMP" and the like; "Unknown (n)"
// for values without a name.
std::string imageFormatName(uint32_t format);
std::string pixelSizeName(uint32_t size);
std::string textureAddressingName(uint32_t clampMirror);

// vesk_description_view.cpp: the lines as ImGui text in the current window.
void drawDescription(const Description& lines);

} // namespace Vesk
