/*
 * Loads vertex records from guest memory into RSP slots in three layouts and turns each load into
 * per-vertex entries of the workload's draw data. Each loader checks the slot range and the RDRAM
 * span, fills the slot records, then calls setVertexCommon. That function records the world
 * transform, adds a projection when needed, and appends light, fog and look-at records only when
 * their changed flags are set. It then pushes parallel per-vertex arrays, which must stay the same
 * length, because vertexCount and modifyVertex's copies rely on it. vertexIndices maps each slot
 * to its workload vertex, and usedVertices tracks which slots triangles have used. Enabled vertex
 * segments overwrite positions or velocities with floats from a side array.
 */
#include <cstring>

#include "vesk_dl/vesk_rsp.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_guest_data.h"

namespace Vesk {

namespace {

using interop::float2;
using interop::float3;
using interop::float4;

// Bytes per record in each layout; each is also passed to setVertexCommon as the stride.
constexpr uint32_t StandardBytes = 16;
constexpr uint32_t PDBytes = 12;
constexpr uint32_t EXV1Bytes = 24;

// Slots [first, first + count) must exist.
bool slotsExist(State* state, uint32_t count, uint32_t first) {
    // The sum is taken in 64 bits, so a huge count cannot wrap around and pass. A count of 0 with
    // a valid first passes and loads nothing.
    if (first < RSP::VertexSlots && uint64_t(first) + count <= RSP::VertexSlots) {
        return true;
    }
    state->reportIgnored(IgnoredCommand::VertexNumber);
    return false;
}

bool inRDRAM(State* state, uint32_t address, uint64_t bytes) {
    if (state->rdramView().contains(address, bytes)) {
        return true;
    }
    state->reportIgnored(IgnoredCommand::OutsideRDRAM);
    return false;
}

// A direction times the upper-left 3 x 3 of the extended view-projection rows;
// not normalised.
float3 turned(const float3& d, const interop::float4 rows[3]) {
    // Computes a row vector times a matrix: r[j] = sum over i of d[i] * rows[i][j].
    float3 r;
    for (int j = 0; j < 3; j++) r[j] = d.x * rows[0][j] + d.y * rows[1][j] + d.z * rows[2][j];
    return r;
}

} // namespace

void RSP::setVertex(uint32_t address, uint32_t count, uint32_t first) {
    if (!slotsExist(state, count, first)) {
        return;
    }
    const uint32_t a = fromSegmentedMasked(address);
    // The byte count is computed in 64 bits before the bounds check.
    if (!inRDRAM(state, a, uint64_t(count) * StandardBytes)) {
        return;
    }
    std::memcpy(vertices + first, state->rdram + a, size_t(count) * StandardBytes);
    setVertexCommon<true, StandardBytes>(a, first, first + count);
}

void RSP::setVertexPD(uint32_t address, uint32_t count, uint32_t first) {
    if (!slotsExist(state, count, first)) {
        return;
    }
    const uint32_t a = fromSegmentedMaskedPD(address);
    if (!inRDRAM(state, a, uint64_t(count) * PDBytes)) {
        return;
    }
    const uint8_t* rdram = state->rdram;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t record = a + i * PDBytes;
        VertexRecord& slot = vertices[first + i];
        // Halves 0, 2 and 4 are the position and 8 and 10 the texture coordinates. They land at
        // the same offsets as in the standard record, so setVertexCommon reads them alike.
        for (uint32_t k : {0u, 2u, 4u, 8u, 10u}) slot.setHalf(k, guest::halfAt(rdram, record + k));
        // The colour offset counts bytes into the vertex-colour table; read
        // byte by byte, an offset off a word boundary still names four bytes.
        const uint64_t color = uint64_t(vertexColorPDAddress) + guest::byteAt(rdram, record + 7);
        // If the colour is out of range, it is reported and bytes 12 to 15 keep what the slot held
        // before.
        if (state->rdramView().contains(color, 4)) {
            for (uint32_t k = 0; k < 4; k++) slot.setByte(12 + k, guest::byteAt(rdram, uint32_t(color + k)));
        } else {
            state->reportIgnored(IgnoredCommand::OutsideRDRAM);
        }
    }
    setVertexCommon<true, PDBytes>(a, first, first + count);
}

void RSP::setVertexEXV1(uint32_t address, uint32_t count, uint32_t first) {
    if (!slotsExist(state, count, first)) {
        return;
    }
    const uint32_t a = fromSegmentedMasked(address);
    if (!inRDRAM(state, a, uint64_t(count) * EXV1Bytes)) {
        return;
    }
    DrawData& data = state->workload().drawData();
    const uint8_t* rdram = state->rdram;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t record = a + i * EXV1Bytes;
        float3 velocity;
        for (uint32_t k = 0; k < 3; k++) {
            // Velocity is the halves at offsets 0 to 4 minus those at 16 to 20. For example, x
            // values 100 and 90 give 10.
            velocity[int(k)] = float(int32_t(guest::halfAt(rdram, record + 2 * k)) -
                                     int32_t(guest::halfAt(rdram, record + 16 + 2 * k)));
        }
        // This loader pushes vel and tcVel itself, which is why it instantiates setVertexCommon
        // with false.
        data.vel.push_back(velocity);
        data.tcVel.push_back({});
        // The first 16 bytes are copied as a standard record.
        std::memcpy(vertices + first + i, rdram + record, StandardBytes);
    }
    setVertexCommon<false, EXV1Bytes>(a, first, first + count);
}

void RSP::setVertexColorPD(uint32_t address) { vertexColorPDAddress = fromSegmentedMasked(address); }

// Only indexes 0 and 1 exist. The addresses are kept raw and resolved at each load, so later
// segment changes apply.
void RSP::setVertexSegmentV1(bool enabled, uint32_t index, uint32_t dataAddress, uint32_t vertexBase) {
    if (index > 1) {
        state->reportIgnored(IgnoredCommand::VertexSegmentIndex);
        return;
    }
    vertexSegmentDataAddress[index] = dataAddress;
    vertexSegmentVertexBase[index] = vertexBase;
    vertexSegmentEnabled[index] = enabled;
}

// Appends lightCount + 1 light records starting at curLightIndex and clears lightsChanged, so
// later loads reuse them until a light changes.
void RSP::recordLights(uint32_t geometryMode) {
    DrawData& data = state->workload().drawData();
    const bool point = state->pointLightingEnabled() && (geometryMode & GeometryPositionalLighting) != 0;
    curLightIndex = int32_t(data.rspLightVector.size());
    curLightCount = lightCount + 1;
    // The last record is the ambient light.
    for (int32_t i = 0; i <= lightCount; i++) {
        const LightRecord& record = lights[i];
        interop::RSPLight light;
        // A light is a point light only when point lighting is enabled, positional lighting is on,
        // and byte 3 is nonzero. Otherwise it is a direction turned by extViewProjRows and not
        // normalised.
        if (point && record.byte(3) != 0) {
            light.posDir = float3(record.half(8), record.half(10), record.half(12));
            light.kc = record.byte(3);
            light.kl = record.byte(7);
            light.kq = record.byte(14);
        } else {
            const float3 direction(float(int8_t(record.byte(8))), float(int8_t(record.byte(9))),
                                   float(int8_t(record.byte(10))));
            light.posDir = turned(direction, extViewProjRows);
        }
        // Colours are scaled to 0 to 1; bytes 0 to 2 go to col and bytes 4 to 6 to colc.
        light.col = float3(record.byte(0), record.byte(1), record.byte(2)) / 255.0f;
        light.colc = float3(record.byte(4), record.byte(5), record.byte(6)) / 255.0f;
        data.rspLightVector.push_back(light);
    }
    state->updateDrawStatusAttribute(DrawAttribute::Lights);
    lightsChanged = false;
}

template <bool pushZeroVelocity, uint32_t stride>
void RSP::setVertexCommon(uint32_t address, uint32_t first, uint32_t end) {
    DrawData& data = state->workload().drawData();
    const uint32_t g0 = data.vertexCount();
    const uint32_t gm = geometryModeStack.top();

    // The world transform is recorded before the projection check.
    recordWorldTransform();
    // A negative curProjectionIndex means no projection has been recorded yet.
    if (curProjectionIndex < 0 || projectionMatrixChanged || viewportChanged) {
        state->flush();
        addCurrentProjection(getCurrentProjectionType());
    }

    const bool lighting = (gm & GeometryLighting) != 0;
    if (lighting) {
        if (lightsChanged) {
            recordLights(gm);
        }
        // The record indexes are narrowed to 16 bits and the counts to 8 bits.
        lightIndex = uint16_t(curLightIndex);
        vertexLightCount = uint8_t(curLightCount);
    } else {
        lightIndex = 0;
        vertexLightCount = 0;
    }

    if ((gm & GeometryFog) != 0) {
        if (fogChanged) {
            curFogIndex = int32_t(data.rspFogVector.size());
            data.rspFogVector.push_back({fogMul, fogOffset});
            fogChanged = false;
        }
        // Stored plus one, so a fogIndex of 0 means no fog.
        fogIndex = uint16_t(curFogIndex + 1);
    } else {
        fogIndex = 0;
    }

    const bool textureGen = lighting && (gm & GeometryTextureGen) != 0;
    if (textureGen) {
        if (lookAtChanged) {
            curLookAtIndex = int32_t(data.rspLookAtVector.size());
            data.rspLookAtVector.push_back({turned(lookAt[0], extViewProjRows), turned(lookAt[1], extViewProjRows)});
            lookAtChanged = false;
        }
        // The packed value is index << 2, bit 1 for linear and bit 0 for on. For example, index 3
        // with linear gives 12 | 2 | 1 = 15.
        lookAtIndex = uint16_t(uint16_t(uint32_t(curLookAtIndex) << 2) | ((gm & GeometryTextureGenLinear) != 0 ? 2 : 0) | 1);
    } else {
        lookAtIndex = 0;
    }

    for (uint32_t slot = first; slot < end; slot++) {
        const VertexRecord& vertex = vertices[slot];
        data.pos.push_back(float3(vertex.half(0), vertex.half(2), vertex.half(4)));
        data.normCol.push_back({vertex.byte(12), vertex.byte(13), vertex.byte(14), vertex.byte(15)});
        data.viewProjIndices.push_back(viewProjIndex);
        data.worldIndices.push_back(worldIndex);
        data.fogIndices.push_back(fogIndex);
        data.lightIndices.push_back(lightIndex);
        data.lightCounts.push_back(vertexLightCount);
        data.lookAtIndices.push_back(lookAtIndex);
        // The slot now names the new workload vertex, and no triangle has used it yet.
        vertexIndices[slot] = g0 + (slot - first);
        usedVertices.reset(slot);
        if constexpr (pushZeroVelocity) {
            data.vel.push_back({});
            data.tcVel.push_back({});
        }
    }

    // Exact float positions (segment 0) or motion vectors (segment 1) from an
    // array that runs beside the vertex array.
    const uint32_t count = end - first;
    for (uint32_t segment = 0; segment < 2; segment++) {
        if (!vertexSegmentEnabled[segment]) {
            continue;
        }
        const uint32_t dataAddress = fromSegmentedMasked(vertexSegmentDataAddress[segment]);
        // j is this load's record number in the vertex array at vertexBase, and each side entry is
        // three 4-byte floats. For example, base + 48 with stride 16 gives j = 3, so the source is
        // data + (3 + k) * 12.
        const uint32_t j = (address - fromSegmentedMasked(vertexSegmentVertexBase[segment])) / stride;
        std::vector<float3>& target = segment == 0 ? data.pos : data.vel;
        for (uint32_t k = 0; k < count; k++) {
            const uint64_t source = uint64_t(dataAddress) + (uint64_t(j) + k) * 12;
            // An entry outside RDRAM keeps the values pushed above.
            if (!state->rdramView().contains(source, 12)) {
                state->reportIgnored(IgnoredCommand::OutsideRDRAM);
                continue;
            }
            for (uint32_t c = 0; c < 3; c++) {
                target[g0 + k][int(c)] = guest::floatAt(state->rdram, uint32_t(source + c * 4));
            }
        }
    }

    const interop::RSPViewport& viewport = viewportStack.top().viewport;
    for (uint32_t k = 0; k < count; k++) {
        // Clip position is (pos, 1) times modelViewProjMatrix; the screen position is scale times
        // clip / w plus translate, with y flipped.
        const float4 c = mul(float4(data.pos[g0 + k], 1.0f), modelViewProjMatrix);
        data.posTransformed.push_back(c);
        data.posScreen.push_back({viewport.scale.x * c.x / c.w + viewport.translate.x,
                                  viewport.translate.y - viewport.scale.y * c.y / c.w,
                                  viewport.scale.z * c.z / c.w + viewport.translate.z, 0.0f});
    }

    for (uint32_t slot = first; slot < end; slot++) {
        if (textureGen) {
            // The GPU side generates the coordinates and needs only the scales.
            data.tc.push_back(float2(float(textureScaleS), float(textureScaleT)));
        } else {
            // s10.5 coordinates times 0.16 scales.
            const VertexRecord& vertex = vertices[slot];
            // An s10.5 value times a 0.16 scale has 21 fraction bits. For example, 32 (1.0) times
            // 0x8000 (0.5) is 1048576, and dividing by 2097152 gives 0.5.
            const int32_t s = int32_t(vertex.half(8)) * int32_t(textureScaleS);
            const int32_t t = int32_t(vertex.half(10)) * int32_t(textureScaleT);
            data.tc.push_back(float2(float(s) / 2097152.0f, float(t) / 2097152.0f));
        }
    }
}

// One instantiation for each of the three layouts loaded in this file.
template void RSP::setVertexCommon<true, StandardBytes>(uint32_t, uint32_t, uint32_t);
template void RSP::setVertexCommon<true, PDBytes>(uint32_t, uint32_t, uint32_t);
template void RSP::setVertexCommon<false, EXV1Bytes>(uint32_t, uint32_t, uint32_t);

// where selects the field: 0x10 colour, 0x14 texture coordinates, 0x18 screen x and y, 0x1C screen
// z. Other values are ignored.
void RSP::modifyVertex(uint16_t vertex, uint16_t where, uint32_t value) {
    if (vertex >= VertexSlots) {
        state->reportIgnored(IgnoredCommand::VertexNumber);
        return;
    }
    DrawData& data = state->workload().drawData();
    uint32_t g = vertexIndices[vertex];
    if (g >= data.vertexCount()) {
        state->reportIgnored(IgnoredCommand::EmptyVertexSlot);
        return;
    }
    if (usedVertices.test(vertex)) {
        // A triangle already uses the vertex: later triangles get a copy and
        // the recorded ones keep the old values.
        const auto again = [g](auto& list) {
            // Every per-vertex array gets a copy at the end, so all stay the same length.
            // modifyPos is not per-vertex and is left alone.
            const auto copy = list[g];
            list.push_back(copy);
        };
        again(data.pos);
        again(data.vel);
        again(data.tc);
        again(data.tcVel);
        again(data.normCol);
        again(data.viewProjIndices);
        again(data.worldIndices);
        again(data.fogIndices);
        again(data.lightIndices);
        again(data.lightCounts);
        again(data.lookAtIndices);
        again(data.posTransformed);
        again(data.posScreen);
        g = data.vertexCount() - 1;
        vertexIndices[vertex] = g;
        // The slot now points at the copy and is unused again, so further edits change the copy in
        // place until a triangle uses it.
        usedVertices.reset(vertex);
    }
    switch (where) {
    case 0x10:
        // The colour is used as it is: unlit and unfogged.
        data.normCol[g] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
        data.fogIndices[g] = 0;
        data.lightIndices[g] = 0;
        data.lightCounts[g] = 0;
        break;
    case 0x14:
        // s and t are signed 16-bit s10.5 values. A lookAtIndex of 0 turns off texture generation
        // for this vertex.
        data.tc[g] = float2(float(int16_t(value >> 16)) / 32.0f, float(int16_t(value)) / 32.0f);
        data.lookAtIndices[g] = 0;
        break;
    case 0x18:
        // Screen x and y in s10.2, applied by the GPU side after its transform.
        data.modifyPos.push_back(2 * g);
        data.modifyPos.push_back(value);
        data.posScreen[g].x = float(int16_t(value >> 16)) / 4.0f;
        data.posScreen[g].y = float(int16_t(value)) / 4.0f;
        break;
    case 0x1C:
        // Screen z in 16.16.
        data.modifyPos.push_back(2 * g + 1);
        data.modifyPos.push_back(value);
        data.posScreen[g].z = float(value) / 65536.0f;
        break;
    default: break;
    }
}

} // namespace Vesk
