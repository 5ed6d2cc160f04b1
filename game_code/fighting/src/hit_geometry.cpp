// The two geometric tests of hits: a point, or a segment sampled at five
// points, against a vertical column between two reference points. The point
// test is inclusive at the column's ends with a truncated centre; the segment
// test is strict with a floored centre. Both keep the game's arithmetic.

#include "hitbox.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr int32_t column_above = 200;

struct Column {
    int32_t top;    // L.y - 200
    int32_t bottom; // T.y
    int16_t cx, cz;
    uint32_t radius2;
};

TestPoint read_point(uint8_t* rdram, uint32_t at) {
    return {read_s16(rdram, at), read_s16(rdram, at + 2), read_s16(rdram, at + 4)};
}

bool within_radius(const Column& c, const TestPoint& point) {
    const uint32_t dx = static_cast<uint32_t>(c.cx - point[0]);
    const uint32_t dz = static_cast<uint32_t>(c.cz - point[2]);
    return dx * dx + dz * dz < c.radius2;
}

// The segment test's sample: strictly between the column's ends and
// strictly within its radius.
bool inside(const Column& c, const TestPoint& point) {
    return c.top < point[1] && point[1] < c.bottom && within_radius(c, point);
}

TestPoint midpoint(const TestPoint& a, const TestPoint& b) {
    return {wrap_s16((a[0] + b[0]) >> 1), wrap_s16((a[1] + b[1]) >> 1), wrap_s16((a[2] + b[2]) >> 1)};
}

} // namespace

// is_point_in_hit_range (L: three s16, T: three s32, squared radius, C: three
// s16): v0 = 1 when C lies in the column.
extern "C" void is_point_in_hit_range(uint8_t* rdram, morvex_context* ctx) {
    const TestPoint l = read_point(rdram, a0(ctx));
    const uint32_t t = a1(ctx);
    const TestPoint c = read_point(rdram, a3(ctx));
    if (c[1] < l[1] - column_above || c[1] > read_s32(rdram, t + 4)) {
        return_u32(ctx, 0);
        return;
    }
    auto centre = [&](int16_t a, int32_t b) {
        return wrap_s16(trunc_to_s32(static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b))) * 0.5f));
    };
    const Column column{0, 0, centre(l[0], read_s32(rdram, t)), centre(l[2], read_s32(rdram, t + 8)), a2(ctx)};
    return_u32(ctx, within_radius(column, c) ? 1 : 0);
}

// find_collision_point (L, T, squared radius, A, [sp+0x10] B): v0 = the
// address of the first sample inside the column: A, B, or the sampled
// midpoint in collision_midpoint (valid until the next call); 0 for none.
extern "C" void find_collision_point(uint8_t* rdram, morvex_context* ctx) {
    const TestPoint l = read_point(rdram, a0(ctx));
    const uint32_t t = a1(ctx);
    const uint32_t a_address = a3(ctx);
    const uint32_t b_address = arg_u32(rdram, ctx, 4);
    auto centre = [&](int16_t a, int32_t b) { return wrap_s16(static_cast<int32_t>(static_cast<uint32_t>(b) + static_cast<uint32_t>(a)) >> 1); };
    const Column column{l[1] - column_above, read_s32(rdram, t + 4), centre(l[0], read_s32(rdram, t)),
                        centre(l[2], read_s32(rdram, t + 8)), a2(ctx)};
    const TestPoint a = read_point(rdram, a_address);
    const TestPoint b = read_point(rdram, b_address);
    if (inside(column, a)) {
        return_u32(ctx, a_address);
        return;
    }
    if (inside(column, b)) {
        return_u32(ctx, b_address);
        return;
    }
    const TestPoint m = midpoint(a, b);
    for (const TestPoint& sample : {m, midpoint(b, m), midpoint(a, m)}) {
        write_point(rdram, collision_midpoint.address, sample);
        if (inside(column, sample)) {
            return_u32(ctx, collision_midpoint.address);
            return;
        }
    }
    return_u32(ctx, 0);
}
