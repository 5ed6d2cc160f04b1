/*
 * Checks the motion trail. motion_trail_init prepares a trail record, and hitbox_render_update
 * runs once per frame: it samples two edge positions, builds segments from interpolated points,
 * and draws each segment into the Turbo3D list (behind) or the deferred list (in front). The
 * spline functions are answered on the host through Interpolators, which add four linear steps per
 * new point to a four-deep ring and hand them out one per read. The view-projection matrix is the
 * identity, so depth is z: positive z ends behind and negative z in front. count, segment and
 * vertex read the record: 272-byte segments from +0x1D8, with 16-byte vertices from +0x58 and RGBA
 * at bytes 12 to 15.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <deque>
#include <map>
#include <vector>

#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "object_fixture.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;
using test::callee_fakes;
using Point = std::array<int32_t, 3>;

// Fixed guest addresses for the trail record, the two edge records, the reference, the colour
// word, and the output points handed out by spline_read_output.
constexpr uint32_t trail = 0x80400000u;
constexpr uint32_t edge1 = 0x80410000u;
constexpr uint32_t edge2 = 0x80410100u;
constexpr uint32_t reference = 0x80410200u;
constexpr uint32_t colour = 0x80410300u;
constexpr uint32_t output_slots = 0x80420000u;

// The edges' interpolators as the tests stand them in: from the second point
// on, each point fed adds four outputs stepping linearly from the previous one
// to a ring of four (the oldest give way).
struct Interpolators {
    // Points waiting for each interpolator address, oldest first, never more than four.
    std::map<uint32_t, std::deque<Point>> rings;
    // The last point fed to each interpolator. The first feed only sets this and adds no outputs,
    // which is why a trail's first frame has nothing to build from.
    std::map<uint32_t, Point> last;
    // Counts reads, so the output slots cycle through 256 slots of 16 bytes each.
    uint32_t next_slot = 0;
};

class MotionTrails : public test::ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        // Arguments: a0 is the interpolator and a1 points at three s32 coordinates. Feeding
        // (40,0,0) after (0,0,0) adds x = 10, 20, 30, 40.
        callee_fakes().on("spline_feed_position", [this](uint8_t* r, morvex_context* c) {
            Point p;
            for (uint32_t i = 0; i < 3; i++) p[i] = read_s32(r, a1(c) + 4 * i);
            const uint32_t which = a0(c);
            if (splines.last.count(which) != 0) {
                const Point from = splines.last[which];
                for (int k = 1; k <= 4; k++) {
                    Point q;
                    // Integer division truncates toward zero, so a step from 0 to -50 gives -12,
                    // -25, -37, -50.
                    for (int i = 0; i < 3; i++) q[i] = from[i] + (p[i] - from[i]) * k / 4;
                    splines.rings[which].push_back(q);
                    if (splines.rings[which].size() > 4) splines.rings[which].pop_front();
                }
            }
            splines.last[which] = p;
        });
        // Writes the next slot address through a1 and fills the slot with the oldest point. With
        // an empty ring it sets r2 to 0 and leaves the slot unwritten.
        callee_fakes().on("spline_read_output", [this](uint8_t* r, morvex_context* c) {
            const uint32_t slot = output_slots + 16 * (splines.next_slot++ % 256);
            auto& ring = splines.rings[a0(c)];
            write_u32(r, a1(c), slot);
            if (ring.empty()) {
                c->r2 = 0;
                return;
            }
            for (uint32_t i = 0; i < 3; i++) write_s32(r, slot + 4 * i, ring.front()[i]);
            ring.pop_front();
        });
        // The camera sees depth as z.
        for (uint32_t i = 0; i < 16; i++)
            write_f32(rdram(), models::view_proj_mtx.address + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        // Gives triangle-list entries 0 to 10 distinct addresses in two tables, so a segment's
        // vertex count shows in the list it picked: 8 selects 0x80430008 and 10 selects
        // 0x8044000A.
        for (uint32_t k = 0; k <= 10; k++) {
            memory.set_u32(trail_triangles_first.address + 4 * k, 0x80430000u + k);
            memory.set_u32(trail_triangles_next.address + 4 * k, 0x80440000u + k);
        }
        memory.set_u32(colour, 0x379BFF00u); // 55, 155, 255
        // edge2 is passed before edge1. The two interpolators are then set up at trail+0xC and
        // trail+0xEC.
        test::call_guest(rdram(), ctx.get(), motion_trail_init, {trail, 0x80450000u, edge2, edge1, reference, colour});
    }
    // Positions go in as floats at +0x30 with 0.75 added, so the trail's conversion to whole s32
    // samples can be seen: 10.75 is fed as 10.
    void edges(Point first, Point second) {
        for (uint32_t i = 0; i < 3; i++) {
            write_f32(rdram(), edge1 + 0x30 + 4 * i, static_cast<float>(first[i]) + 0.75f);
            write_f32(rdram(), edge2 + 0x30 + 4 * i, static_cast<float>(second[i]) + 0.75f);
        }
    }
    // One frame of the trail; the objects it drew behind and in front.
    std::pair<size_t, size_t> frame(bool active, uint16_t framebuffer = 0) {
        // The buffer of the given framebuffer index must be open first, because the update writes
        // through its cursors. The second argument's low bit marks the trail active.
        open_frame(framebuffer);
        call(hitbox_render_update, {trail, active ? 0x101u : 0x100u});
        // The counts of four-word objects in each list, read between the list start and its
        // cursor.
        return {objects_in(gfx_buffer::turbo3d_list.offset, turbo3d_cursor).size(),
                objects_in(gfx_buffer::deferred_list.offset, deferred_cursor).size()};
    }
    int32_t count() { return static_cast<int32_t>(word(trail + 0x1D0)); }
    uint32_t segment(uint32_t s) { return trail + 0x1D8 + 272 * s; }
    uint32_t vertex(uint32_t s, uint32_t v) { return segment(s) + 0x58 + 16 * v; }
    std::array<int, 4> rgba(uint32_t s, uint32_t v) {
        return {memory.u8(vertex(s, v) + 12), memory.u8(vertex(s, v) + 13), memory.u8(vertex(s, v) + 14),
                memory.u8(vertex(s, v) + 15)};
    }
    // Frames drawn by one new segment before it dies.
    int frames_drawn_by_one_segment(Point second_edge) {
        // Clearing the interpolators makes this trail's first feed produce nothing again, as in a
        // fresh test.
        splines = {};
        edges({0, 0, 0}, second_edge);
        frame(true); // the first sample: nothing to build from, the trail resets
        int drawn = 0;
        // Active only on the first pass, which builds the one segment. Later frames only age it,
        // until neither list gets an object.
        for (bool active = true;; active = false) {
            const auto [behind, in_front] = frame(active);
            if (behind + in_front == 0) break;
            drawn++;
        }
        return drawn;
    }

    Interpolators splines;
};

TEST_F(MotionTrails, InitialisationPreparesStatesAndColours) {
    EXPECT_EQ(word(trail_rdp_commands.address), 0xFA000000u);
    EXPECT_EQ(word(trail_rdp_commands.address + 12), 0xFFFE793Cu);
    EXPECT_EQ(word(trail_rdp_commands.address + 16), 0u);
    for (uint32_t k = 0; k < 4; k++) {
        // The four shared states are 88 bytes apart from +0x12D8: two per pass, one per
        // framebuffer.
        const uint32_t state = trail + 0x12D8 + 88 * k;
        EXPECT_EQ(word(state), 0x200u);
        EXPECT_EQ(word(state + 8), 0x0A000800u) << "10 vertices, 8 triangles, the matrix loaded";
        EXPECT_EQ(word(state + 0xC), trail_rdp_commands.address);
        EXPECT_EQ(word(state + 0x14) & ~7u, 0x00504240u);
    }
    EXPECT_EQ(word(segment(3) + 8), 0x0A000801u) << "segments keep the matrix";
    EXPECT_EQ(static_cast<int32_t>(word(segment(15) + 0xF8)), -1);
    EXPECT_EQ(rgba(0, 4), (std::array<int, 4>{55, 155, 255, 200}));
    EXPECT_EQ(rgba(0, 7), (std::array<int, 4>{55, 155, 255, 212}));
    EXPECT_EQ(rgba(2, 1), (std::array<int, 4>{55, 155, 255, 200}));
    EXPECT_EQ(rgba(2, 9), (std::array<int, 4>{55, 155, 255, 216}));
    EXPECT_EQ(word(trail + 0x1450), reference);
    EXPECT_EQ(memory.u8(trail + 0x1455), 155u);
    EXPECT_EQ(callee_fakes().texts("spline_interpolator_init"),
              (std::vector<std::string>{"spline_interpolator_init(8040000C)", "spline_interpolator_init(804000EC)"}));
}

TEST_F(MotionTrails, TheFirstFrameWithoutPointsResetsAndDrawsNothing) {
    // A single sample gives nothing to interpolate, so the trail resets and count stays 0.
    edges({10, 0, 0}, {20, 0, 0});
    EXPECT_EQ(frame(true), (std::pair<size_t, size_t>{0, 0}));
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(word(trail + 0x1438), 10u) << "samples are whole numbers, fed as s32";
}

TEST_F(MotionTrails, SegmentsLiveSevenFramesBehindAndSixInFront) {
    EXPECT_EQ(frames_drawn_by_one_segment({0, 0, 50}), 7);
    EXPECT_EQ(count(), 0) << "a trail with nothing left to draw starts afresh";
    EXPECT_EQ(frames_drawn_by_one_segment({0, 0, -50}), 6);
    // frame_options 0x10 is the dark-screen case that makes segments age faster.
    memory.set_u32(frame_options.address, 0x10);
    EXPECT_EQ(frames_drawn_by_one_segment({0, 0, 50}), 2) << "a dark screen ages them three times as fast";
}

TEST_F(MotionTrails, PausesStopBuildingAndAgeingUnlessTheScreenIsDark) {
    edges({0, 0, 0}, {0, 0, 50});
    frame(true);
    frame(true);
    ASSERT_EQ(count(), 1);
    memory.set_u8(task_freeze.address, 1);
    // Each paused frame still draws the one segment behind, but neither adds nor ages it.
    for (int i = 0; i < 20; i++) EXPECT_EQ(frame(true), (std::pair<size_t, size_t>{1, 0}));
    EXPECT_EQ(count(), 1) << "no segment added while paused";
    // The life word at +0xF8 reads 12, as it did before the pause.
    EXPECT_EQ(static_cast<int32_t>(word(segment(0) + 0xF8)), 14 - 2);
    memory.set_u32(frame_options.address, 0x10);
    frame(false);
    // A dark screen ages the segment even while paused, here by 4 in one frame.
    EXPECT_EQ(static_cast<int32_t>(word(segment(0) + 0xF8)), 12 - 4);
    memory.set_u8(task_freeze.address, 0);
    memory.set_u32(frame_options.address, 0);
    memory.set_u16(mode_flags.address, 0x200);
    frame(true);
    EXPECT_EQ(count(), 1) << "mode flag 0x200 stops new segments too";
}

TEST_F(MotionTrails, TheOldestSegmentFadesFromWhite) {
    edges({0, 0, 0}, {0, 0, 50});
    frame(true);
    edges({40, 0, 0}, {40, 0, 50});
    frame(true);
    ASSERT_EQ(count(), 1);
    // Vertices 0 to 3 hold the first edge's four outputs and vertices 4 to 7 hold the second
    // edge's.
    EXPECT_EQ(word(segment(0) + 0xFC), 8u) << "four points of each edge";
    EXPECT_EQ(word(segment(0) + 0x104), 0x80430008u);
    // a = b = 4: colour steps (50, 25, 0), alpha steps 35.
    const std::array<std::array<int, 4>, 8> expected = {{{255, 255, 255, 0},
                                                         {205, 230, 255, 35},
                                                         {155, 205, 255, 70},
                                                         {105, 180, 255, 105},
                                                         {55, 155, 255, 0},
                                                         {55, 155, 255, 35},
                                                         {55, 155, 255, 70},
                                                         {55, 155, 255, 105}}};
    // Worked example: white to (55,155,255) in four steps gives red 255, 205, 155, 105 and green
    // 255, 230, 205, 180. The second edge keeps the trail colour, and both edges restart alpha at
    // 0.
    for (uint32_t v = 0; v < 8; v++) EXPECT_EQ(rgba(0, v), expected[v]) << v;
    // The first edge's outputs from 0 to 40 are x = 10, 20, 30, 40, so vertex 1 holds 20.
    EXPECT_EQ(memory.u16(vertex(0, 1)), 20u) << "the first edge's second point";
    EXPECT_EQ(memory.u16(vertex(0, 4) + 4), 50u);
}

TEST_F(MotionTrails, NewerSegmentsApproachTheTrailColourAndAlpha140) {
    // Six frames, of which the first only seeds the interpolators, give five segments.
    for (int f = 0; f < 6; f++) {
        edges({40 * f, 0, 0}, {40 * f, 10 * f, 50});
        frame(true);
    }
    ASSERT_EQ(count(), 5);
    for (uint32_t s = 1; s < 5; s++) {
        EXPECT_EQ(word(segment(s) + 0xFC), 10u);
        EXPECT_EQ(word(segment(s) + 0x104), 0x8044000Au);
        for (uint32_t v = 2; v < 10; v++) {
            const auto c = rgba(s, v);
            EXPECT_GE(c[0], 55);
            EXPECT_GE(c[1], 155);
            EXPECT_LE(c[3], 140);
        }
    }
    // 24 vertices on each edge: 23 alpha steps of 140 / 24 to the newest.
    EXPECT_EQ(rgba(4, 5)[3], 23 * 5);
    EXPECT_EQ(rgba(4, 9)[3], 23 * 5);
    // Each segment starts where the previous one ended, on both edges.
    EXPECT_EQ(memory.u16(vertex(2, 0)), memory.u16(vertex(1, 5)));
    EXPECT_EQ(memory.u16(vertex(2, 1) + 2), memory.u16(vertex(1, 9) + 2));
}

TEST_F(MotionTrails, AStillSecondEdgeAddsNoJoinedPointButStillDecidesTheSide) {
    edges({0, 0, 0}, {0, 0, 50});
    frame(true);
    // The second edge stays at z 50 while the first edge moves.
    edges({40, 0, 0}, {0, 0, 50});
    frame(true);
    edges({80, 0, 0}, {0, 0, -50});
    frame(true);
    // The second edge moved from 50 to -50, so this segment takes all 10 vertices.
    EXPECT_EQ(word(segment(1) + 0xFC), 10u);
    edges({120, 0, 0}, {0, 0, -50});
    frame(true);
    EXPECT_EQ(word(segment(2) + 0xFC), 9u) << "the first second-edge point repeats vertex 1";
    EXPECT_EQ(memory.u8(segment(2) + 0x108), 1u) << "its depth still puts the segment in front";
}

TEST_F(MotionTrails, ThePassesDrawBehindThenInFrontEachStartingOnItsSharedState) {
    edges({0, 0, 0}, {0, 0, 50});
    frame(true);
    edges({40, 0, 0}, {0, 0, 60});
    frame(true);
    edges({80, 0, 0}, {0, 0, 70});
    frame(true);
    edges({120, 0, 0}, {0, 0, -300}); // its first point is already in front
    // Only this frame's matrix conversions are compared.
    callee_fakes().clear_calls();
    // Framebuffer 1 selects each pass's second shared state, 88 bytes past the pass's first. The
    // in-front states begin 176 bytes after the behind states.
    EXPECT_EQ(frame(true, 1), (std::pair<size_t, size_t>{2, 1}));
    const auto behind = objects_in(gfx_buffer::turbo3d_list.offset, turbo3d_cursor);
    const auto in_front = objects_in(gfx_buffer::deferred_list.offset, deferred_cursor);
    const uint32_t shared_behind = trail + 0x12D8 + 88;
    const uint32_t shared_in_front = trail + 0x1388 + 88;
    // An object's words are 0, a state, the vertices and the triangle list. Each pass's first
    // object uses the shared state, and later ones use the state at their segment's start.
    EXPECT_EQ(behind[0], (std::vector<uint32_t>{0, shared_behind, segment(0) + 0x58, 0x80430008u}));
    EXPECT_EQ(behind[1], (std::vector<uint32_t>{0, segment(1), segment(1) + 0x58, 0x8044000Au}));
    EXPECT_EQ(in_front[0][1], shared_in_front);
    EXPECT_EQ(memory.u8(shared_behind + 8), 8u) << "the shared state takes the segment's counts";
    // Each pass converts the view-projection matrix once, into its shared state at +0x18.
    EXPECT_EQ(callee_fakes().texts("math_mtxf2mtx"),
              (std::vector<std::string>{
                  test::FakeCall{"math_mtxf2mtx", {shared_behind + 0x18, models::view_proj_mtx.address}}.text(),
                  test::FakeCall{"math_mtxf2mtx", {shared_in_front + 0x18, models::view_proj_mtx.address}}.text()}));
}

TEST_F(MotionTrails, SixteenSegmentsAtMostUntilAllHaveDied) {
    // The first of the 17 frames only seeds the interpolators, leaving the 16 segments the record
    // can hold.
    for (int f = 0; f < 17; f++) {
        edges({40 * f, 0, 0}, {40 * f, 0, 50});
        frame(true);
    }
    EXPECT_EQ(count(), 16);
    memory.set_u32(frame_options.address, 0x10); // age quickly
    int frames = 0;
    // New points keep coming while the record is full, but no dying segment is replaced, so the
    // count stays 16 until all have died. The loop stops after 50 frames at most.
    while (count() == 16 && frames < 50) {
        edges({40 * (17 + frames), 0, 0}, {40 * (17 + frames), 0, 50});
        frame(true);
        frames++;
    }
    EXPECT_EQ(count(), 0) << "the record does not wrap: it empties, then starts again";
    memory.set_u32(frame_options.address, 0);
    edges({0, 0, 0}, {0, 0, 50});
    frame(true);
    EXPECT_EQ(count(), 1);
}

} // namespace
} // namespace quellmar
