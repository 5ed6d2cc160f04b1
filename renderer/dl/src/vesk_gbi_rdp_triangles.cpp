/*
 * Turns one raw RDP triangle command back into three vertices and draws them. The command carries
 * edge coefficients plus optional shade, texture and depth blocks. Flag bits 24-26 of w0 say which
 * blocks follow, and so fix the command's length. getTrianglePointers checks that length against
 * the caller's word limit. decodeTriangles then evaluates each block's coefficients at every
 * vertex, measured from the top scanline. The RDP's scratch arrays for positions, colors and
 * texcoords are grown when needed and reused across calls.
 */
#include <cmath>

#include "vesk_dl/vesk_gbi_rdp.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk::GBI_RDP {

namespace {

constexpr uint32_t EdgeBytes = 32;
constexpr uint32_t ShadeBytes = 64;
constexpr uint32_t TextureBytes = 64;
constexpr uint32_t DepthBytes = 16;

bool hasShade(const DisplayList* command) { return (command->w0 >> 26) & 1; }
bool hasTexture(const DisplayList* command) { return (command->w0 >> 25) & 1; }
bool hasDepth(const DisplayList* command) { return (command->w0 >> 24) & 1; }

// Example: with all three flags set, the command is 32 + 64 + 64 + 16 = 176 bytes, or 22 words.
uint32_t commandBytes(const DisplayList* command) {
    return EdgeBytes + (hasShade(command) ? ShadeBytes : 0) + (hasTexture(command) ? TextureBytes : 0) +
           (hasDepth(command) ? DepthBytes : 0);
}

// The 16-bit half `index` (0 to 3, most significant first) of a 64-bit command word.
uint32_t half(const DisplayList& word, uint32_t index) {
    // Example: with w0 = 0x12345678, index 0 gives 0x1234 and index 1 gives 0x5678.
    const uint32_t w = index < 2 ? word.w0 : word.w1;
    return (index & 1) == 0 ? (w >> 16) : (w & 0xFFFF);
}

// Shade and texture blocks: word 0 the integer halves of four channels, word 1
// those of their x steps, words 2 and 3 the fraction halves, word 4 the
// integer and word 6 the fraction halves of the edge steps (16.16 values).
struct Coefficients {
    float value[4];
    float dx[4];
    float de[4];

    explicit Coefficients(const DisplayList* block) {
        const auto fixed = [](uint32_t integer, uint32_t fraction) {
            // Example: integer half 0xFFFF with fraction half 0x8000 forms 0xFFFF8000, which is
            // -0.5.
            return float(int32_t((integer << 16) | fraction)) / 65536.0f;
        };
        for (uint32_t c = 0; c < 4; c++) {
            value[c] = fixed(half(block[0], c), half(block[2], c));
            dx[c] = fixed(half(block[1], c), half(block[3], c));
            de[c] = fixed(half(block[4], c), half(block[6], c));
        }
    }
};

} // namespace

// Yields at most one pointer. Bits 27-29 of w0 must equal 1, as they do for opcodes 0x08-0x0F.
// Otherwise out stays empty, next stays on the command and truncated stays false.
void getTrianglePointers(DisplayList* command, uint64_t maxWords, DisplayList*& next, std::vector<DisplayList*>& out,
                         bool& truncated) {
    out.clear();
    truncated = false;
    next = command;
    if (((command->w0 >> 27) & 7) != 1) {
        return;
    }
    const uint32_t bytes = commandBytes(command);
    // maxWords counts 8-byte words. A command longer than the limit sets truncated and adds
    // nothing.
    if (bytes > 8 * maxWords) {
        truncated = true;
        return;
    }
    out.push_back(command);
    next = command + bytes / 8;
}

DisplayList* decodeTriangles(State* state, DisplayList* command, uint64_t maxWords) {
    RDP& rdp = *state->rdp;
    DisplayList* next;
    bool truncated;
    getTrianglePointers(command, maxWords, next, rdp.triPointers, truncated);
    // With nothing decoded, the caller gets its own pointer back, so its position does not move.
    if (rdp.triPointers.empty()) {
        return command;
    }
    const size_t vertices = 3 * rdp.triPointers.size();
    if (rdp.triPositions.size() < vertices) {
        // Grows to half again the needed size, so 3 vertices allocate 4.
        rdp.triPositions.resize(vertices + vertices / 2);
        rdp.triColors.resize(vertices + vertices / 2);
        rdp.triTexcoords.resize(vertices + vertices / 2);
    }

    const DisplayList* edges = command;
    // The y values are 16-bit quarter-pixel counts: yh is the low half and ym the signed high half
    // of w1, and yl is the low half of w0. The x values and the slope are 16.16.
    const float yh = float(int16_t(edges[0].w1 & 0xFFFF)) / 4.0f;
    const float ym = float(int32_t(edges[0].w1) >> 16) / 4.0f;
    const float yl = float(int16_t(edges[0].w0 & 0xFFFF)) / 4.0f;
    const float xl = float(int32_t(edges[1].w0)) / 65536.0f;
    const float xh = float(int32_t(edges[2].w0)) / 65536.0f;
    const float slope = float(int32_t(edges[2].w1)) / 65536.0f;
    // The major edge starts at the scanline of the top vertex.
    const float y0 = std::floor(yh);
    // Gives x on the major edge at scanline y; xh is the edge's x at y0.
    const auto edge = [&](float y) { return (xh - slope * y0) + slope * y; };
    // The top and bottom vertices lie on the major edge; the middle vertex is at xl.
    const float x[3] = {edge(yh), edge(yl), xl};
    const float y[3] = {yh, yl, ym};
    // Scanline distances from the edge start, and the horizontal distance of
    // the third vertex from the major edge.
    const float distance[3] = {yh - y0, yl - y0, ym - y0};
    // Only the middle vertex is off the major edge, so in `at` only vertex 2 adds the x step,
    // scaled by this offset.
    const float dx = xl - edge(ym);
    const auto at = [&](float value, float stepX, float stepE, uint32_t v) {
        return value + stepE * distance[v] + (v == 2 ? stepX * dx : 0.0f);
    };

    const DisplayList* block = edges + EdgeBytes / 8;
    hlsl::float4 colors[3] = {};
    if (hasShade(command)) {
        const Coefficients shade(block);
        for (uint32_t v = 0; v < 3; v++) {
            // Channels in the 0 to 255 range become 0 to 1.
            for (uint32_t c = 0; c < 4; c++) colors[v][int(c)] = at(shade.value[c], shade.dx[c], shade.de[c], v) / 255.0f;
        }
        block += ShadeBytes / 8;
    }
    float w[3] = {1.0f, 1.0f, 1.0f};
    hlsl::float2 texcoords[3] = {};
    if (hasTexture(command)) {
        const Coefficients texture(block);
        // Bit 19 of the other-mode H word selects the perspective formula.
        const bool perspective = (rdp.otherMode.H >> 19) & 1;
        for (uint32_t v = 0; v < 3; v++) {
            const float s = at(texture.value[0], texture.dx[0], texture.de[0], v);
            const float t = at(texture.value[1], texture.dx[1], texture.de[1], v);
            if (perspective) {
                const float q = at(texture.value[2], texture.dx[2], texture.de[2], v);
                w[v] = 65536000.0f / q;
                texcoords[v] = {s / q * 1024.0f, t / q * 1024.0f};
            } else {
                texcoords[v] = {s * 1024.0f / 16384.0f, t * 1024.0f / 16384.0f};
            }
        }
        block += TextureBytes / 8;
    }
    float z[3] = {};
    if (hasDepth(command)) {
        // Depth values are signed 1.31, so 0x40000000 becomes 0.5.
        constexpr float Scale = 1.0f / 2147483648.0f;
        const float value = float(int32_t(block[0].w0)) * Scale;
        const float stepX = float(int32_t(block[0].w1)) * Scale;
        const float stepE = float(int32_t(block[1].w0)) * Scale;
        for (uint32_t v = 0; v < 3; v++) z[v] = at(value, stepX, stepE, v);
    }

    for (uint32_t v = 0; v < 3; v++) {
        rdp.triPositions[v] = {x[v], y[v], z[v], w[v]};
        rdp.triColors[v] = colors[v];
        rdp.triTexcoords[v] = texcoords[v];
    }
    // The tile comes from bits 16-18 of w0 and the level count from bits 19-21.
    const uint8_t tile = uint8_t((command->w0 >> 16) & 7);
    const uint8_t levels = uint8_t((command->w0 >> 19) & 7);
    // Draws one triangle from the first three scratch entries and returns the word just past the
    // whole command.
    rdp.drawTris(1, &rdp.triPositions[0].x, &rdp.triTexcoords[0].x, &rdp.triColors[0].x, tile, levels);
    return next;
}

} // namespace Vesk::GBI_RDP
