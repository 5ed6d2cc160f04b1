#pragma once
// A frame state over a small synthetic RDRAM with recording fakes of the
// application's services and an F3D-style family's constants, and helpers that
// write N64 records into RDRAM the way the game lays them out (big-endian words
// held in host word order).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hlsl/matrix.h"
#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_interpreter.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_fakes.h"
#include "vesk_microcode_table.h"

namespace Vesk::test {

// F3D values of the microcode constants.
constexpr uint8_t MtxProjection = 1;
constexpr uint8_t MtxLoad = 2;
constexpr uint8_t MtxPush = 4;
constexpr uint32_t CullFront = 0x1000;
constexpr uint32_t CullBack = 0x2000;
constexpr uint32_t CullBoth = 0x3000;

struct FrameFixture : ::testing::Test {
    static constexpr uint32_t RDRAMBytes = 1u << 20;

    // The synthetic microcode segments.
    static constexpr uint32_t MicrocodeBase = 0xF0000;

    std::vector<uint8_t> memory;
    uint32_t miRegister = 0;
    State state;
    MicrocodeTable microcode;
    FakeServices services;
    FakeWorkloadQueue& queue = services.queue;
    FakeConfiguration& configuration = services.configuration;
    FakeTextureCache& textureCache = services.textureCache;
    FakeFramebufferManager& framebuffers = services.framebuffers;
    Interpreter interpreter;
    GBI family;
    RSP& rsp = *state.rsp;
    RDP& rdp = *state.rdp;

    explicit FrameFixture(uint32_t rdramBytes = RDRAMBytes)
        : memory(rdramBytes), state({memory.data(), memory.size(), &miRegister, nullptr}),
          microcode(memory.data(), MicrocodeBase), interpreter(microcode.text, microcode.data) {
        state.setup(services.external(&interpreter));
        interpreter.setup(&state);
        family.setConstants(GBIConstantStyle::F3D);
        rsp.setGBI(&family);
    }

    // Starts a task under the family, as the host does before each task.
    void useFamily(GBIUCode ucode, bool hVariant = false) {
        interpreter.loadUCodeGBI(microcode.textAddress(ucode, hVariant), microcode.dataAddress(), true);
    }

    // Writes commands at the address and walks them as one task's list.
    void putList(uint32_t address, const std::vector<DisplayList>& commands) {
        std::memcpy(memory.data() + address, commands.data(), commands.size() * sizeof(DisplayList));
    }
    void runList(uint32_t address) {
        interpreter.processDisplayLists(address, reinterpret_cast<DisplayList*>(memory.data() + address));
    }
    void run(const std::vector<DisplayList>& commands, uint32_t address = 0xE0000) {
        putList(address, commands);
        runList(address);
    }

    FakeWorkload& work() { return queue.slots[queue.cursor]; }
    DrawData& data() { return work().data; }
    FramebufferPair& pair() { return work().pairs[work().pairCount - 1]; }

    void putWord(uint32_t address, uint32_t value) { std::memcpy(memory.data() + address, &value, 4); }
    void putHalf(uint32_t address, int16_t value) { std::memcpy(memory.data() + (address ^ 2), &value, 2); }
    void putByte(uint32_t address, uint8_t value) { memory[address ^ 3] = value; }
    void putFloat(uint32_t address, float value) { std::memcpy(memory.data() + address, &value, 4); }

    // The N64 fixed-point image: integer halves, then fraction halves.
    void putFixedMatrix(uint32_t address, const hlsl::float4x4& m) {
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                const int32_t fixed = int32_t(m[r][c] * 65536.0f);
                putHalf(address + 2 * (4 * r + c), int16_t(fixed >> 16));
                putHalf(address + 32 + 2 * (4 * r + c), int16_t(fixed & 0xFFFF));
            }
        }
    }

    void putFloatMatrix(uint32_t address, const hlsl::float4x4& m) {
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) putFloat(address + 4 * (4 * r + c), m[r][c]);
        }
    }

    struct Vertex {
        int16_t x = 0, y = 0, z = 0;
        int16_t s = 0, t = 0;
        uint8_t r = 0, g = 0, b = 0, a = 0;
    };

    void putVertex(uint32_t address, const Vertex& v) {
        putHalf(address, v.x);
        putHalf(address + 2, v.y);
        putHalf(address + 4, v.z);
        putHalf(address + 8, v.s);
        putHalf(address + 10, v.t);
        putByte(address + 12, v.r);
        putByte(address + 13, v.g);
        putByte(address + 14, v.b);
        putByte(address + 15, v.a);
    }

    // Viewport record: scale x, y, z, pad, translation x, y, z, pad.
    void putViewport(uint32_t address, int16_t sx, int16_t sy, int16_t sz, int16_t tx, int16_t ty, int16_t tz) {
        const int16_t fields[8] = {sx, sy, sz, 0, tx, ty, tz, 0};
        for (uint32_t k = 0; k < 8; k++) putHalf(address + 2 * k, fields[k]);
    }

    void putLight(uint32_t address, uint8_t r, uint8_t g, uint8_t b, int8_t dx, int8_t dy, int8_t dz,
                  uint8_t kc = 0) {
        const uint8_t bytes[16] = {r, g, b, kc, r, g, b, 0, uint8_t(dx), uint8_t(dy), uint8_t(dz), 0, 0, 0, 0, 0};
        for (uint32_t k = 0; k < 16; k++) putByte(address + k, bytes[k]);
    }

    // A 320-wide 16-bit colour image and a depth image, so draws have a pair.
    void setImages(uint32_t color = 0x80000, uint32_t depth = 0xA0000) {
        rdp.setColorImage(0, 2, 320, color);
        rdp.setDepthImage(depth);
    }

    // Identity model-view and an orthographic projection, a 320 x 240
    // viewport, and the given geometry mode.
    void setUpGeometry(uint32_t geometryMode = 0) {
        putFixedMatrix(0x1000, hlsl::float4x4::identity());
        rsp.matrix(0x1000, MtxLoad);
        rsp.matrix(0x1000, MtxLoad | MtxProjection);
        putViewport(0x1100, 640, 480, 511, 640, 480, 511);
        rsp.setViewport(0x1100);
        rsp.clearGeometryMode(0xFFFFFFFF);
        rsp.setGeometryMode(geometryMode);
    }
};

} // namespace Vesk::test
