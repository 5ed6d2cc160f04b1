// Ring buffers of points and the spline interpolator of the motion trails.

#include <array>
#include <cmath>
#include <vector>

#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "math_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::models;

// Guest scratch addresses: a ring buffer, a spline interpolator, a three-word point that push and
// feed read, and a word that pop and spline_read_output fill with a pointer to a point.
constexpr uint32_t ring = 0x80200000u;
constexpr uint32_t interpolator = 0x80200100u;
constexpr uint32_t point_at = 0x80200300u;
constexpr uint32_t word_at = 0x80200310u;

// Entries lie 16 bytes apart from the ring's start with x as their first word; field reads a
// record word as signed so indices and coordinates compare directly.
class Rings : public MathFixture {
protected:
    void push(int32_t x, int32_t y, int32_t z) {
        write_words(point_at, {x, y, z});
        call(ring_buffer_push, {ring, point_at});
    }
    int32_t field(Field<int32_t> f) { return static_cast<int32_t>(memory.u32(ring + f.offset)); }
    int32_t entry_x(uint32_t entry) { return static_cast<int32_t>(memory.u32(ring + 16 * entry)); }
};

TEST_F(Rings, FivePushesKeepTheLastFourInAgeOrder) {
    // Marks the fourth word of all four entries before init, so the last check of the loop below
    // shows init, push and pop leave it and a push copies only three words.
    for (uint32_t i = 0; i < 4; i++) memory.set_u32(ring + 16 * i + 12, 0xC0FFEE00u + i);
    call(ring_buffer_init, {ring, 3});
    // With 3 passed to init the ring holds four entries: points 1 to 4 fill entries 0 to 3, point
    // 5 wraps onto entry 0, the full ring moves its read index past the overwritten oldest to 1,
    // and the count stays 4.
    for (int32_t p = 1; p <= 5; p++) push(p, 10 * p, 100 * p);
    EXPECT_EQ(field(ring_buffer::count), 4);
    EXPECT_EQ(field(ring_buffer::read_index), 1);
    EXPECT_EQ(field(ring_buffer::write_index), 1);
    EXPECT_EQ(entry_x(1), 2);
    EXPECT_EQ(entry_x(2), 3);
    EXPECT_EQ(entry_x(3), 4);
    EXPECT_EQ(entry_x(0), 5);
    // Entry 0 holds all of point 5, whose z is 100 × 5.
    EXPECT_EQ(memory.u32(ring + 16 * 0 + 8), 500u);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(memory.u32(ring + 16 * i + 12), 0xC0FFEE00u + i) << "fourth word kept";
    // They come out oldest first.
    for (int32_t expected : {2, 3, 4, 5}) {
        // Primed with 0x55 so the check below can show that a successful pop writes nothing to r2.
        ctx->r2 = 0x55;
        call(ring_buffer_pop, {ring, word_at});
        // word_at receives a pointer to the popped entry, whose first word is x.
        EXPECT_EQ(static_cast<int32_t>(memory.u32(memory.u32(word_at))), expected);
        EXPECT_EQ(ctx->r2, 0x55u) << "a successful pop leaves v0";
    }
    // After four pops the ring is empty: the call returns 0 yet still writes a pointer, here to
    // entry 0.
    EXPECT_EQ(call(ring_buffer_pop, {ring, word_at}), 0u) << "empty";
    EXPECT_EQ(static_cast<int32_t>(memory.u32(memory.u32(word_at))), 5) << "the last point again";
}

TEST_F(Rings, PushIntoAnEmptyRingWithMovedIndices) {
    call(ring_buffer_init, {ring, 3});
    // Both indices are moved to 2 while the count stays 0, so the push must go where write_index
    // points rather than to entry 0.
    memory.set_u32(ring + ring_buffer::read_index.offset, 2);
    memory.set_u32(ring + ring_buffer::write_index.offset, 2);
    push(7, 8, 9);
    EXPECT_EQ(entry_x(2), 7);
    EXPECT_EQ(field(ring_buffer::read_index), 2);
    EXPECT_EQ(field(ring_buffer::write_index), 3);
    EXPECT_EQ(field(ring_buffer::count), 1);
}

TEST_F(Rings, PoppingARingNeverWrittenGivesEntryThree) {
    call(ring_buffer_init, {ring, 3});
    EXPECT_EQ(call(ring_buffer_pop, {ring, word_at}), 0u);
    // 48 is 3 × 16, the offset of entry 3.
    EXPECT_EQ(memory.u32(word_at), ring + 48);
}

class Splines : public MathFixture {
protected:
    void SetUp() override {
        MathFixture::SetUp();
        call(spline_interpolator_init, {interpolator});
    }
    void basis(const std::array<std::array<double, 4>, 4>& m) {
        for (uint32_t r = 0; r < 4; r++) {
            for (uint32_t c = 0; c < 4; c++) {
                memory.set_u32(spline_basis.address + 16 * r + 4 * c,
                               std::bit_cast<uint32_t>(static_cast<float>(m[r][c])));
            }
        }
    }
    void feed(std::array<int32_t, 3> p) {
        write_words(point_at, {p[0], p[1], p[2]});
        call(spline_feed_position, {interpolator, point_at});
    }
    std::vector<std::array<int32_t, 3>> drain() {
        std::vector<std::array<int32_t, 3>> out;
        for (;;) {
            // Set to 1 before each call so a 0 can only come from spline_read_output reporting
            // that no point is left.
            ctx->r2 = 1;
            call(spline_read_output, {interpolator, word_at});
            if (ctx->r2 == 0) return out;
            const uint32_t p = memory.u32(word_at);
            out.push_back({static_cast<int32_t>(memory.u32(p)), static_cast<int32_t>(memory.u32(p + 4)),
                           static_cast<int32_t>(memory.u32(p + 8))});
        }
    }
};

// Catmull-Rom: the curve runs from the second point to the third.
const std::array<std::array<double, 4>, 4> catmull_rom = {
    {{-0.5, 1.5, -1.5, 0.5}, {1.0, -2.5, 2.0, -0.5}, {-0.5, 0.0, 0.5, 0.0}, {0.0, 1.0, 0.0, 0.0}}};

// Reference evaluation: coefficient i is row i of the basis applied to component c of the four
// points, summed by Horner's rule and truncated toward zero. The basis columns sum to 0, 0, 1, 0,
// so t = 1 gives exactly the third point, while t = 0 leaves coefficient 3, the second point.
std::array<int32_t, 3> curve(const std::array<std::array<int32_t, 3>, 4>& p, double t) {
    std::array<int32_t, 3> out{};
    for (uint32_t c = 0; c < 3; c++) {
        double coefficient[4] = {};
        for (uint32_t i = 0; i < 4; i++) {
            for (uint32_t k = 0; k < 4; k++) coefficient[i] += catmull_rom[i][k] * p[k][c];
        }
        out[c] = static_cast<int32_t>(
            std::trunc(((coefficient[0] * t + coefficient[1]) * t + coefficient[2]) * t + coefficient[3]));
    }
    return out;
}

TEST_F(Splines, FourPointsASpanOnceTheWindowIsFull) {
    basis(catmull_rom);
    // Multiples of 128 keep every float step exact.
    const std::array<std::array<int32_t, 3>, 6> positions = {
        {{0, 0, 0}, {1280, -256, 128}, {2560, 512, -384}, {1536, 1280, 0}, {-640, 2048, 896}, {128, -1024, 256}}};
    // Three positions fill only three of the four places the basis needs, so there is no output
    // yet.
    for (uint32_t i = 0; i < 3; i++) {
        feed(positions[i]);
        EXPECT_TRUE(drain().empty()) << "nothing before the fourth position";
    }
    for (uint32_t i = 3; i < positions.size(); i++) {
        feed(positions[i]);
        const std::array<std::array<int32_t, 3>, 4> window = {positions[i - 3], positions[i - 2], positions[i - 1],
                                                              positions[i]};
        const auto points = drain();
        ASSERT_EQ(points.size(), 4u) << i;
        // Each feed from the fourth on yields four points at t = 1/4, 2/4, 3/4 and 1 over the last
        // four positions.
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(points[k], curve(window, (k + 1) / 4.0)) << i << ", " << k;
        EXPECT_EQ(points[3], positions[i - 1]) << "t = 1 ends on the third point";
        // The interpolator's ring count sits at the ring_buffer offset from its own start; three
        // points stay for the next span.
        EXPECT_EQ(static_cast<int32_t>(memory.u32(interpolator + ring_buffer::count.offset)), 3) << "three kept";
    }
}

TEST_F(Splines, OutputPointsAreTruncatedTowardZero) {
    // Linear from the second point to the third: D = P1, C = P2 - P1.
    basis({{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, -1, 1, 0}, {0, 1, 0, 0}}});
    // Only the second and third points count under this basis: P1 = (0, 0, 0) and P2 = (-7, 7, 3).
    for (const auto& p : std::array<std::array<int32_t, 3>, 4>{{{0, 0, 0}, {0, 0, 0}, {-7, 7, 3}, {0, 0, 0}}}) feed(p);
    const auto points = drain();
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], (std::array<int32_t, 3>{-1, 1, 0})) << "-1.75, 1.75, 0.75";
    // At t = 1/2 the values are -3.5, 3.5 and 1.5.
    EXPECT_EQ(points[1], (std::array<int32_t, 3>{-3, 3, 1}));
    // At t = 1 the line ends exactly on P2, leaving nothing to truncate.
    EXPECT_EQ(points[3], (std::array<int32_t, 3>{-7, 7, 3}));
}

} // namespace
} // namespace quellmar::test
