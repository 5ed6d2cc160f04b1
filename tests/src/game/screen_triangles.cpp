/*
 * Computes where triangles land on screen by reading guest RDRAM the way two RSP microcodes would.
 * turbo3d_triangles walks a Turbo3D object list, and f3d_triangles interprets an F3D display list.
 * Each resolves segmented addresses through its own table, fills a 64-entry vertex slot array, and
 * emits a ScreenTriangle for each triangle whose three slots are filled. Both use read_mtx for
 * fixed-point matrices, project for the row-vector transform with perspective divide and viewport
 * mapping, and draw for the slot checks. same_triangles compares two results entry by entry within
 * a tolerance.
 */
#include "screen_triangles.h"

#include <cmath>
#include <optional>

#include "morvex_abi/guest_memory.h"

namespace quellmar::test {

namespace {

// The three readers take a plain RDRAM offset, such as a resolved segment address, and OR in
// 0x80000000 before calling the morvex guest readers.
uint32_t word(uint8_t* rdram, uint32_t offset) { return morvex::read_u32(rdram, 0x80000000u | offset); }
int16_t half(uint8_t* rdram, uint32_t offset) { return morvex::read_s16(rdram, 0x80000000u | offset); }
uint8_t byte(uint8_t* rdram, uint32_t offset) { return morvex::read_u8(rdram, 0x80000000u | offset); }

struct Viewport {
    double scale[3] = {};
    double translation[3] = {};
};

// Scale halves sit at offsets 0, 2 and 4, and translation halves at 8, 10 and 12; the halves at 6
// and 14 are not read.
Viewport read_viewport(uint8_t* rdram, uint32_t offset) {
    Viewport vp;
    for (int i = 0; i < 3; ++i) {
        vp.scale[i] = half(rdram, offset + 2 * i);
        vp.translation[i] = half(rdram, offset + 8 + 2 * i);
    }
    return vp;
}

// Plain 4x4 product a·b; with the row vectors used in project, multiply(a, b) applies a first and
// then b.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
        }
    }
    return r;
}

// A vertex record through a matrix and the viewport (N64 screen y grows down).
ScreenVertex project(uint8_t* rdram, uint32_t vertex, const Matrix& matrix, const Viewport& vp) {
    // The vertex record starts with three signed 16-bit coordinates, and w is 1; the row vector is
    // multiplied on the left of the matrix (in[k] * m[k][j]).
    const double in[4] = {double(half(rdram, vertex)), double(half(rdram, vertex + 2)), double(half(rdram, vertex + 4)),
                          1.0};
    double clip[4] = {};
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) clip[j] += in[k] * matrix.m[k][j];
    }
    // Divide by clip w, then scale and translate, with y negated first. Example: clip (2, 4, 0, 2)
    // with scale 10 and translation 100 on every axis gives x 110, y 80, z 100.
    return {clip[0] / clip[3] * vp.scale[0] + vp.translation[0], -clip[1] / clip[3] * vp.scale[1] + vp.translation[1],
            clip[2] / clip[3] * vp.scale[2] + vp.translation[2]};
}

using Slots = std::optional<ScreenVertex>[64];

void draw(const Slots& slots, uint32_t a, uint32_t b, uint32_t c, uint32_t flag,
          std::vector<ScreenTriangle>& triangles) {
    // An index of 64 or more, or a slot that was never filled or was cleared, drops the triangle
    // without any error.
    if (a >= 64 || b >= 64 || c >= 64 || !slots[a] || !slots[b] || !slots[c]) return;
    triangles.push_back({{*slots[a], *slots[b], *slots[c]}, flag});
}

} // namespace

Matrix read_mtx(uint8_t* rdram, uint32_t offset) {
    Matrix r;
    // Element e reads the upper half of word e/2 when e is even and the lower half when it is odd.
    // Integer halves fill the first 32 bytes and fractions the next 32. They are joined as signed
    // 16.16: integer 0xFFFF with fraction 0x8000 gives int32 -32768, which is -0.5.
    for (int e = 0; e < 16; ++e) {
        const uint32_t shift = (e % 2 == 0) ? 16 : 0;
        const uint32_t integer = (word(rdram, offset + 4 * (e / 2)) >> shift) & 0xFFFF;
        const uint32_t fraction = (word(rdram, offset + 32 + 4 * (e / 2)) >> shift) & 0xFFFF;
        r.m[e / 4][e % 4] = double(int32_t((integer << 16) | fraction)) / 65536.0;
    }
    return r;
}

std::vector<ScreenTriangle> turbo3d_triangles(uint8_t* rdram, uint32_t list, uint32_t list_size) {
    std::vector<ScreenTriangle> triangles;
    uint32_t segments[16] = {};
    // The segment number is bits 24 to 27; its base is added and the sum masked to 24 bits. For
    // example, 0x06000010 with segments[6] = 0x100000 gives 0x100010. Segment 0 stays 0.
    auto resolve = [&](uint32_t address) { return (address + segments[(address >> 24) & 0xF]) & 0xFFFFFF; };
    // Slots persist across records, so a later object's triangles can index vertices loaded by an
    // earlier one.
    Slots slots;
    std::optional<Viewport> viewport;
    std::optional<Matrix> object_matrix;
    // Each 16-byte record holds four words: global state, object state, vertices and triangles. A
    // null object-state word ends the walk before list_size does.
    for (uint32_t i = 0; i < list_size / 16; ++i) {
        const uint32_t record = list + 16 * i;
        const uint32_t statep = word(rdram, record + 4);
        if (statep == 0) break;
        // A non-null global state reloads segments 1 to 15 from 16 bytes in and the viewport from
        // 80 bytes in; both carry over to later records.
        if (const uint32_t gstatep = word(rdram, record); gstatep != 0) {
            const uint32_t global = resolve(gstatep);
            for (int s = 1; s < 16; ++s) segments[s] = word(rdram, global + 16 + 4 * s) & 0xFFFFFF;
            viewport = read_viewport(rdram, global + 80);
        }
        const uint32_t state = resolve(statep);
        const uint8_t flag = byte(rdram, state + 11);
        if ((flag & 4) != 0) continue; // transform-only objects draw nothing
        const uint32_t count = byte(rdram, state + 8);
        const uint32_t first = byte(rdram, state + 9);
        const uint32_t vtxp = word(rdram, record + 8);
        // Only objects with both low flag bits clear load a matrix, from 24 bytes into the state;
        // the others reuse the last matrix loaded.
        if ((flag & 3) == 0) object_matrix = read_mtx(rdram, state + 24);
        // Stops at count, at slot 63, or at once when there is no vertex pointer.
        for (uint32_t j = 0; vtxp != 0 && j < count && first + j < 64; ++j) {
            const uint32_t vertex = resolve(vtxp) + 16 * j;
            if ((flag & 2) != 0) {
                // Already on the screen; the microcode needs a whole viewport.
                const bool usable = viewport && viewport->scale[0] != 0 && viewport->scale[1] != 0 &&
                                    viewport->scale[2] != 0;
                // Screen-space vertices are taken as they stand. With no viewport or any zero
                // scale the slot is cleared, so the triangles that use it are dropped.
                slots[first + j] = usable ? std::optional<ScreenVertex>(ScreenVertex{
                                                double(half(rdram, vertex)), double(half(rdram, vertex + 2)),
                                                double(half(rdram, vertex + 4))})
                                          : std::nullopt;
            } else {
                // Without both a matrix and a viewport the slot is cleared rather than projected.
                slots[first + j] = object_matrix && viewport ? std::optional<ScreenVertex>(
                                                                   project(rdram, vertex, *object_matrix, *viewport))
                                                             : std::nullopt;
            }
        }
        const uint32_t trip = word(rdram, record + 12);
        // The triangle count is state byte 10. Each 4-byte entry holds three slot indices and a
        // byte whose low two bits become the flag.
        for (uint32_t t = 0; trip != 0 && t < byte(rdram, state + 10); ++t) {
            const uint32_t tri = resolve(trip) + 4 * t;
            draw(slots, byte(rdram, tri), byte(rdram, tri + 1), byte(rdram, tri + 2), byte(rdram, tri + 3) & 3,
                 triangles);
        }
    }
    return triangles;
}

// Commands are 8 bytes, w0 then w1, and are dispatched on the top byte of w0; command 0xB8 is the
// only exit from the loop.
std::vector<ScreenTriangle> f3d_triangles(uint8_t* rdram, uint32_t list) {
    std::vector<ScreenTriangle> triangles;
    uint32_t segments[16] = {};
    auto resolve = [&](uint32_t address) { return (segments[(address >> 24) & 0xF] + address) & 0xFFFFFF; };
    // These start all zero, not identity, and change only through commands 0x01 and 0x03.
    Matrix modelview;
    Matrix projection;
    Viewport viewport;
    Slots slots;
    for (uint32_t at = list;; at += 8) {
        const uint32_t w0 = word(rdram, at);
        const uint32_t w1 = word(rdram, at + 4);
        switch (w0 >> 24) {
        case 0x01: { // matrix: bit 0 projection, bit 1 load (else multiply)
            const uint32_t params = (w0 >> 16) & 0xFF;
            const Matrix m = read_mtx(rdram, resolve(w1));
            Matrix& target = (params & 1) != 0 ? projection : modelview;
            // A load replaces the target; otherwise the new matrix goes in front, so it applies
            // before what was already there.
            target = (params & 2) != 0 ? m : multiply(m, target);
            break;
        }
        case 0x03:
            if (((w0 >> 16) & 0xFF) == 0x80) viewport = read_viewport(rdram, resolve(w1));
            break;
        case 0x04: {
            // Bits 20 to 23 hold the count minus one and bits 16 to 19 the first slot. For
            // example, 0x04F0xxxx loads 16 vertices into slots 0 to 15.
            const uint32_t count = ((w0 >> 20) & 0xF) + 1;
            const uint32_t first = (w0 >> 16) & 0xF;
            const Matrix mvp = multiply(modelview, projection);
            for (uint32_t j = 0; j < count; ++j) slots[first + j] = project(rdram, resolve(w1) + 16 * j, mvp, viewport);
            break;
        }
        case 0xBC:
            // Only low byte 6 sets a segment. The index is bits 8 to 23 divided by 4, so an offset
            // of 0x18 sets segment 6.
            if ((w0 & 0xFF) == 6) segments[((w0 >> 8) & 0xFFFF) / 4 & 0xF] = w1 & 0xFFFFFF;
            break;
        case 0xBF:
            // Indices are stored as slot times 10, so a byte of 20 names slot 2; the whole top
            // byte of w1 becomes the flag.
            draw(slots, ((w1 >> 16) & 0xFF) / 10, ((w1 >> 8) & 0xFF) / 10, (w1 & 0xFF) / 10, w1 >> 24, triangles);
            break;
        case 0xB8: return triangles;
        default: break;
        }
    }
}

// Order counts: triangles are compared position by position, flags must match exactly, and each
// coordinate is checked on its own against the tolerance.
bool same_triangles(const std::vector<ScreenTriangle>& a, const std::vector<ScreenTriangle>& b, double tolerance) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].flag != b[i].flag) return false;
        for (int k = 0; k < 3; ++k) {
            if (std::abs(a[i].v[k].x - b[i].v[k].x) > tolerance || std::abs(a[i].v[k].y - b[i].v[k].y) > tolerance ||
                std::abs(a[i].v[k].z - b[i].v[k].z) > tolerance) {
                return false;
            }
        }
    }
    return true;
}

} // namespace quellmar::test
