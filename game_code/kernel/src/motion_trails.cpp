// Motion trails: a fading ribbon behind two tracked edges of a fighter, built
// a segment a frame from the edges' smoothed paths, coloured from white and
// clear at its oldest end toward the trail colour at its newest, aged, and
// handed to the Turbo3D list behind the fighter or in front of it.

#include <algorithm>

#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_common/numeric.h"
#include "game_common/trap.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "kernel_flags.h"
#include "quad_state.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

// Sixteen segment slots. hitbox_render_update builds a segment only while the count is 15 or less,
// so the new index stays within 0 to 15.
constexpr uint32_t segment_count = 16;
// Both draw passes age every segment. When unpaused and not dark, a segment therefore loses 2 life
// a frame. One behind the fighter is drawn for 7 frames, at life 13, 11, …, 1. One in front is
// drawn for 6 frames, at life 12, …, 2.
constexpr int32_t segment_life = 14;
constexpr uint32_t render_smooth = 0x200;
// These are starting counts only. build overwrites each segment's counts with its real vertex
// count k and with k − 2 triangles.
constexpr uint8_t ribbon_vertices = 10;
constexpr uint8_t ribbon_triangles = 8;
constexpr uint8_t keep_matrix = 1;
// motion_trail_init sets alphas of 200, 204, …, 216 for a segment's pairs. colour replaces them
// every frame a trail is drawn, ramping from 0 toward 140.
constexpr uint8_t first_alpha = 200;
constexpr uint32_t alpha_per_pair = 4;
constexpr int32_t newest_alpha = 140;
constexpr uint32_t cleared_vertex_bytes = 128;
// While this bit is set in mode_flags, no new segments are added, but the existing ones still age
// and draw.
constexpr uint16_t flag_no_new_segments = 0x200;
constexpr uint32_t state_bytes = 88;
constexpr uint32_t state_matrix = 0x18;
// The two bases are 0xB0 (two 88-byte states) apart. Each side therefore has one shared state per
// framebuffer, chosen by framebuffer_index, and all four are contiguous from behind_states.
constexpr uint32_t behind_states = 0x12D8;
constexpr uint32_t in_front_states = 0x1388;
constexpr uint32_t white = 0xFFFFFFFFu;

uint32_t segment(uint32_t trail, uint32_t index) {
    return trail + motion_trail::segments.offset + trail_segment::size * index;
}
uint32_t vertex(uint32_t seg, uint32_t index) {
    return seg + trail_segment::vertices.offset + turbo3d_vertex::size * index;
}

void copy_position(uint8_t* rdram, uint32_t to, uint32_t from) {
    write(rdram, to, turbo3d_vertex::x, read(rdram, from, turbo3d_vertex::x));
    write(rdram, to, turbo3d_vertex::y, read(rdram, from, turbo3d_vertex::y));
    write(rdram, to, turbo3d_vertex::z, read(rdram, from, turbo3d_vertex::z));
}

// A point of an interpolator's output (three s32), cut to the vertex's s16.
void place(uint8_t* rdram, uint32_t to, uint32_t point) {
    // The int16 cast keeps the low 16 bits. For example, 70000 becomes 4464.
    write(rdram, to, turbo3d_vertex::x, static_cast<int16_t>(read_s32(rdram, point)));
    write(rdram, to, turbo3d_vertex::y, static_cast<int16_t>(read_s32(rdram, point + 4)));
    write(rdram, to, turbo3d_vertex::z, static_cast<int16_t>(read_s32(rdram, point + 8)));
}

void set_rgba(uint8_t* rdram, uint32_t at, const int32_t rgb[3], int32_t alpha) {
    for (uint32_t i = 0; i < 3; i++) {
        write(rdram, at, turbo3d_vertex::rgba[i], static_cast<uint8_t>(rgb[i]));
    }
    write(rdram, at, turbo3d_vertex::rgba[3], static_cast<uint8_t>(alpha));
}

// The camera's depth of a point, in floats, truncated.
int32_t depth(uint8_t* rdram, int32_t x, int32_t y, int32_t z) {
    // Takes the third column of the row-major float matrix (offsets 0x08, 0x18, 0x28, 0x38), which
    // gives the z of (x, y, z, 1). build compares these values, and the smaller one counts as
    // nearer.
    const uint32_t m = models::view_proj_mtx.address;
    const float sum = static_cast<float>(x) * read_f32(rdram, m + 0x08) +
                      static_cast<float>(y) * read_f32(rdram, m + 0x18) +
                      static_cast<float>(z) * read_f32(rdram, m + 0x28) + read_f32(rdram, m + 0x38);
    return trunc_to_s32(sum);
}

// One edge's sample: the matrix translation truncated to whole numbers, kept
// as the three s32 the interpolator takes and fed to it.
void sample(uint8_t* rdram, morvex_context* ctx, uint32_t trail, Field<uint32_t> matrix, FieldArray<int32_t, 3> kept,
            uint32_t interpolator) {
    const uint32_t source = read(rdram, trail, matrix);
    for (uint32_t i = 0; i < 3; i++) {
        // 0x30 is the fourth row of the 4×4 float matrix, the translation. Each component is
        // truncated to an integer.
        write(rdram, trail, kept[i], trunc_to_s32(read_f32(rdram, source + 0x30 + 4 * i)));
    }
    call_game(rdram, ctx, spline_feed_position, trail + interpolator, trail + kept.offset);
}

// The edges' interpolators report an empty ring by clearing v0, and leave it
// as it was otherwise; a point counts only while v0 stays non-zero.
class Reads {
public:
    // v0 is primed to 1 so that reads count as present. Once an interpolator clears it, it stays 0
    // for this Reads, so every later point is also treated as absent, even one from the other
    // edge.
    Reads(uint8_t* rdram, morvex_context* ctx, uint32_t word) : rdram_(rdram), ctx_(ctx), word_(word) { ctx_->r2 = 1; }
    uint32_t next(uint32_t interpolator) {
        // The interpolator and the guest word come first. The output point's address is then read
        // back from that word.
        CallArguments(rdram_, ctx_).u32(interpolator).u32(word_);
        spline_read_output(rdram_, ctx_);
        return read_u32(rdram_, word_);
    }
    bool present() const { return ctx_->r2 != 0; }

private:
    uint8_t* rdram_;
    morvex_context* ctx_;
    uint32_t word_;
};

// Builds the newest segment; false when the trail was reset instead.
bool build(uint8_t* rdram, morvex_context* ctx, uint32_t trail, uint32_t word) {
    // The current count is the index of the segment being built.
    const uint32_t index = static_cast<uint32_t>(read(rdram, trail, motion_trail::segment_count));
    const uint32_t seg = segment(trail, index);
    uint32_t k = 0;
    if (index > 0) {
        // The segment starts where the previous one ended, on both edges.
        const uint32_t previous = segment(trail, index - 1);
        const uint32_t previous_count = static_cast<uint32_t>(read(rdram, previous, trail_segment::vertex_count));
        // Segment 0 keeps its first edge in vertices 0 to 3, so its last first-edge vertex is 3.
        // Later segments use vertex 0 and vertices 2 to 5, so their last first-edge vertex is 5.
        copy_position(rdram, vertex(seg, 0), vertex(previous, index == 1 ? 3 : 5));
        // The second edge joins at the previous segment's last vertex. If that segment added no
        // second-edge point past vertex 5, it joins at the carried-over vertex 1 instead. For
        // example, a previous count of 8 gives vertex 7, and a count of 6 gives vertex 1.
        const uint32_t second = index == 1 || previous_count - 1 > 5 ? previous_count - 1 : 1;
        copy_position(rdram, vertex(seg, 1), vertex(previous, second));
        k = 2;
    }
    // The count is raised before the reads, so an empty first segment can set it back to 0 below.
    write(rdram, trail, motion_trail::segment_count, static_cast<int32_t>(index + 1));
    write(rdram, seg, trail_segment::life, segment_life);

    Reads reads(rdram, ctx, word);
    // The four first-edge points are placed without any check of presence.
    for (int i = 0; i < 4; i++) {
        place(rdram, vertex(seg, k++), reads.next(trail + motion_trail::spline1.offset));
    }
    const uint32_t second_edge = trail + motion_trail::spline2.offset;
    const uint32_t point = reads.next(second_edge);
    // With no second-edge point, a first segment resets the trail, and hitbox_render_update then
    // draws nothing. A later segment keeps its predecessor's side instead.
    if (!reads.present()) {
        if (index == 0) {
            write(rdram, trail, motion_trail::segment_count, 0);
            return false;
        }
        write(rdram, seg, trail_segment::in_front, read(rdram, segment(trail, index - 1), trail_segment::in_front));
    } else {
        const uint32_t joined = vertex(seg, 1);
        // The comparison uses the int16 values that place would store, so a point that only looks
        // different before the cut is not added twice.
        const bool moved = static_cast<int16_t>(read_s32(rdram, point)) != read(rdram, joined, turbo3d_vertex::x) ||
                           static_cast<int16_t>(read_s32(rdram, point + 4)) != read(rdram, joined, turbo3d_vertex::y) ||
                           static_cast<int16_t>(read_s32(rdram, point + 8)) != read(rdram, joined, turbo3d_vertex::z);
        // In segment 0, vertex 1 is a first-edge point rather than a join, so the point is always
        // placed there.
        if (index == 0 || moved) {
            place(rdram, vertex(seg, k++), point);
        }
        const uint32_t reference = read(rdram, trail, motion_trail::reference);
        const int32_t here =
            depth(rdram, read_s32(rdram, point), read_s32(rdram, point + 4), read_s32(rdram, point + 8));
        const int32_t owner =
            depth(rdram, read_s32(rdram, reference), read_s32(rdram, reference + 4), read_s32(rdram, reference + 8));
        // The segment goes in front when the edge point's depth is smaller than the reference
        // point's depth.
        write(rdram, seg, trail_segment::in_front, static_cast<uint8_t>(here < owner ? 1 : 0));
    }
    for (int i = 0; i < 3; i++) {
        const uint32_t more = reads.next(second_edge);
        if (reads.present()) {
            place(rdram, vertex(seg, k++), more);
        }
    }
    write(rdram, seg, trail_segment::vertex_count, static_cast<int32_t>(k));
    // Vertex count k gives k − 2 triangles. Segment 0 has 5 to 8 vertices and later segments 6 to
    // 10, so 10 vertices give 8 triangles.
    write(rdram, seg, trail_segment::triangle_count, static_cast<int32_t>(k) - 2);
    const uint32_t table = index == 0 ? trail_triangles_first.address : trail_triangles_next.address;
    // Each table holds one word per vertex count. The first segment has its own table because its
    // vertex order differs.
    write(rdram, seg, trail_segment::triangles, read_u32(rdram, table + 4 * k));
    return true;
}

// One edge's running colour and alpha, stepped toward the trail colour and
// alpha 140 over the edge's vertices.
struct Edge {
    // Each edge starts white and clear.
    int32_t rgb[3] = {255, 255, 255};
    int32_t alpha = 0;
    int32_t step[3];
    int32_t alpha_step;

    Edge(const uint8_t trail_colour[3], uint32_t vertices) {
        // The divisions below need vertices to be non-zero.
        trap_on_zero_divisor(vertices, address_of::hitbox_render_update);
        for (uint32_t i = 0; i < 3; i++) {
            // These are unsigned integer steps. For example, a red of 55 over 12 vertices gives
            // (255 − 55) / 12 = 16 a vertex, and the alpha step is 140 / 12 = 11.
            step[i] = static_cast<int32_t>((255u - trail_colour[i]) / vertices);
        }
        alpha_step = static_cast<int32_t>(static_cast<uint32_t>(newest_alpha) / vertices);
    }
    void step_colour(int32_t times = 1) {
        for (uint32_t i = 0; i < 3; i++) rgb[i] -= times * step[i];
    }
    void step_alpha() { alpha += alpha_step; }
    // Without going below the trail colour.
    void step_toward(const uint8_t floor[3]) {
        // Unlike step_colour, this clamps each channel at the trail colour.
        for (uint32_t i = 0; i < 3; i++) rgb[i] = std::max(rgb[i] - step[i], static_cast<int32_t>(floor[i]));
        step_alpha();
    }
};

void colour(uint8_t* rdram, uint32_t trail, uint32_t count) {
    uint8_t trail_colour[3];
    for (uint32_t i = 0; i < 3; i++) {
        trail_colour[i] = read(rdram, trail, motion_trail::colour[i]);
    }
    uint32_t second_vertices = 0;
    for (uint32_t s = 0; s < count; s++) {
        // Segment 0 holds 4 first-edge vertices and later segments hold 5, so the rest of each
        // count belongs to the second edge. The first edge totals 4 + 5 × (count − 1), which is 14
        // for 3 segments.
        second_vertices +=
            static_cast<uint32_t>(read(rdram, segment(trail, s), trail_segment::vertex_count)) - (s == 0 ? 4 : 5);
    }
    Edge first(trail_colour, 4 + 5 * (count - 1));
    Edge second(trail_colour, second_vertices);

    // Segment 0: the first edge's vertices 0..3 take the second edge's colour
    // and the first edge's alpha; the second edge's 4..7 keep their colour.
    const uint32_t oldest = segment(trail, 0);
    // Runs twice, with j = 0 and j = 2, covering vertices 0 to 3 and their partners 4 to 7.
    for (uint32_t j = 0; j < 4; j += 2) {
        set_rgba(rdram, vertex(oldest, j), second.rgb, first.alpha);
        write(rdram, vertex(oldest, j + 4), turbo3d_vertex::rgba[3], static_cast<uint8_t>(second.alpha));
        second.step_colour();
        first.step_alpha();
        second.step_alpha();
        set_rgba(rdram, vertex(oldest, j + 1), second.rgb, first.alpha);
        write(rdram, vertex(oldest, j + 5), turbo3d_vertex::rgba[3], static_cast<uint8_t>(second.alpha));
        first.step_colour(2);
        second.step_colour();
        first.step_alpha();
        second.step_alpha();
    }
    for (uint32_t s = 1; s < count; s++) {
        const uint32_t seg = segment(trail, s);
        // Vertices 0 and 1 repeat the previous segment's ends and take each edge's running colour
        // before it steps.
        set_rgba(rdram, vertex(seg, 0), first.rgb, first.alpha);
        set_rgba(rdram, vertex(seg, 1), second.rgb, second.alpha);
        for (Edge* edge : {&first, &second}) {
            edge->step_colour();
            edge->step_alpha();
        }
        // Vertices 2 to 5 follow the first edge and vertices 6 to 9 the second, each clamped at
        // the trail colour.
        for (uint32_t i = 2; i <= 5; i++) {
            set_rgba(rdram, vertex(seg, i), first.rgb, first.alpha);
            first.step_toward(trail_colour);
            set_rgba(rdram, vertex(seg, i + 4), second.rgb, second.alpha);
            second.step_toward(trail_colour);
        }
    }
}

// One pass over the segments: every segment ages, and those on this pass's
// side of the fighter that still live are drawn; the first of them through
// the pass's shared state, which loads the camera matrix.
bool draw_pass(uint8_t* rdram, morvex_context* ctx, uint32_t trail, uint32_t count, bool in_front) {
    // A task freeze stops the one-per-pass ageing, but a dark frame still takes 2 per pass.
    const bool paused = read(rdram, task_freeze) != 0;
    const bool dark = (read(rdram, frame_options) & option_dark) != 0;
    // In-front segments go to the deferred list and the ones behind go to the main Turbo3D list.
    const Global<uint32_t> cursor = in_front ? deferred_cursor : turbo3d_cursor;
    const uint32_t shared =
        trail + (in_front ? in_front_states : behind_states) + state_bytes * read(rdram, framebuffer_index);
    bool drawn = false;
    for (uint32_t s = 0; s < count; s++) {
        const uint32_t seg = segment(trail, s);
        int32_t life = read(rdram, seg, trail_segment::life);
        if (!paused) {
            life -= 1;
        }
        if (dark) {
            life -= 2;
        }
        write(rdram, seg, trail_segment::life, life);
        // Ageing happens before this test, so segments on the other side or already dead still
        // lose life on this pass.
        if ((read(rdram, seg, trail_segment::in_front) != 0) != in_front || life <= 0) {
            continue;
        }
        uint32_t state = seg;
        // Segment states were set up with keep_matrix and the shared states with 0. So only the
        // first entry loads the camera matrix, and the following segments reuse it. The shared
        // state takes that segment's counts.
        if (!drawn) {
            state = shared;
            call_game(rdram, ctx, math_mtxf2mtx, state + state_matrix, models::view_proj_mtx.address);
        }
        write(rdram, state, turbo3d_state::vertex_count,
              static_cast<uint8_t>(read(rdram, seg, trail_segment::vertex_count)));
        write(rdram, state, turbo3d_state::triangle_count,
              static_cast<uint8_t>(read(rdram, seg, trail_segment::triangle_count)));
        emit_object(rdram, cursor, 0, state, seg + trail_segment::vertices.offset,
                    read(rdram, seg, trail_segment::triangles));
        drawn = true;
    }
    return drawn;
}

} // namespace

// init_overlay_batch_info (state): a ribbon segment's Turbo3D state, smooth
// shaded and translucent.
extern "C" void init_overlay_batch_info(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t state = a0(ctx);
    GuestFrame frame(ctx, 24);
    write(rdram, state, turbo3d_state::render_state, render_smooth);
    write(rdram, state, turbo3d_state::texture_state, 0);
    write(rdram, state, turbo3d_state::vertex_count, ribbon_vertices);
    write(rdram, state, turbo3d_state::first_vertex, 0);
    write(rdram, state, turbo3d_state::triangle_count, ribbon_triangles);
    write(rdram, state, turbo3d_state::state_flags, keep_matrix);
    write(rdram, state, turbo3d_state::rdp_commands, 0);
    // Sets the state's othermodes to the translucent render mode.
    set_state_othermodes(rdram, ctx, state + turbo3d_state::othermode.offset, render_translucent);
}

// motion_trail_init (trail, owner's model, second edge's matrix, first edge's
// matrix, reference point at sp+0x10, colour at sp+0x14).
extern "C" void motion_trail_init(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t trail = a0(ctx);
    const uint32_t model = a1(ctx);
    const uint32_t edge2 = a2(ctx);
    const uint32_t edge1 = a3(ctx);
    const uint32_t reference = arg_u32(rdram, ctx, 4);
    const uint32_t rgb = arg_u32(rdram, ctx, 5);
    GuestFrame frame(ctx, 24);
    write(rdram, trail, motion_trail::model, model);
    write(rdram, trail, motion_trail::edge2_matrix, edge2);
    write(rdram, trail, motion_trail::edge1_matrix, edge1);
    call_game(rdram, ctx, spline_interpolator_init, trail + motion_trail::spline1.offset);
    call_game(rdram, ctx, spline_interpolator_init, trail + motion_trail::spline2.offset);
    write(rdram, trail, motion_trail::field_1cc, 0);
    write(rdram, trail, motion_trail::segment_count, 0);
    write(rdram, trail, motion_trail::reference, reference);

    // The RDP words set the primitive colour to white, select the shade combine mode and end with
    // two zero words.
    const uint32_t commands[] = {gbi_prim_colour, white, gbi_combine, combine_shade, 0, 0};
    for (uint32_t i = 0; i < trail_rdp_commands.count; i++) {
        write(rdram, trail_rdp_commands[i], commands[i]);
    }
    // Sets up the four shared states (two behind, two in front). Their flags are then cleared so
    // that they load the matrix.
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t state = trail + behind_states + state_bytes * k;
        call_game(rdram, ctx, init_overlay_batch_info, state);
        write(rdram, state, turbo3d_state::rdp_commands, trail_rdp_commands.address);
        write(rdram, state, turbo3d_state::state_flags, 0);
    }
    for (uint32_t s = 0; s < segment_count; s++) {
        const uint32_t seg = segment(trail, s);
        call_game(rdram, ctx, init_overlay_batch_info, seg);
        call_game(rdram, ctx, mem_fill, seg + trail_segment::vertices.offset, 0, cleared_vertex_bytes);
        // Pairs of one first-edge and one second-edge vertex, 4 more alpha each.
        const uint32_t pairs = s == 0 ? 4 : 5;
        for (uint32_t p = 0; p < pairs; p++) {
            const uint32_t alpha = first_alpha + alpha_per_pair * p;
            const uint32_t first_edge = s == 0 ? p : (p == 0 ? 0 : p + 1);
            const uint32_t second_edge = s == 0 ? p + 4 : (p == 0 ? 1 : p + 5);
            for (const uint32_t v : {first_edge, second_edge}) {
                for (uint32_t i = 0; i < 3; i++) {
                    write(rdram, vertex(seg, v), turbo3d_vertex::rgba[i], read_u8(rdram, rgb + i));
                }
                write(rdram, vertex(seg, v), turbo3d_vertex::rgba[3], static_cast<uint8_t>(alpha));
            }
        }
        // A life of −1 marks a slot that has not been built yet.
        write(rdram, seg, trail_segment::life, -1);
    }
    for (uint32_t i = 0; i < 3; i++) {
        write(rdram, trail, motion_trail::edge1_sample[i], 0.0f);
        write(rdram, trail, motion_trail::edge2_sample[i], 0.0f);
        write(rdram, trail, motion_trail::colour[i], read_u8(rdram, rgb + i));
    }
}

// hitbox_render_update (trail, active): every frame the edges are sampled;
// while the move shows the trail (and nothing pauses it) a segment is added;
// the ribbon is recoloured, aged and drawn.
extern "C" void hitbox_render_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t trail = a0(ctx);
    // Only the low byte of a1 is tested.
    const bool active = static_cast<uint8_t>(a1(ctx)) != 0;
    GuestFrame frame(ctx, 0x20);
    sample(rdram, ctx, trail, motion_trail::edge1_matrix, motion_trail::edge1_sample, motion_trail::spline1.offset);
    sample(rdram, ctx, trail, motion_trail::edge2_matrix, motion_trail::edge2_sample, motion_trail::spline2.offset);

    const int32_t count = read(rdram, trail, motion_trail::segment_count);
    // A segment is built only when nothing is frozen, the move is active, flag_no_new_segments is
    // clear and a slot is free.
    if (read(rdram, task_freeze) == 0 && active && (read(rdram, mode_flags) & flag_no_new_segments) == 0 &&
        count <= 15) {
        // The guest local at 0x18 is the word through which the interpolators return their output
        // address.
        if (!build(rdram, ctx, trail, frame.local(0x18))) {
            return;
        }
    }
    const uint32_t segments = static_cast<uint32_t>(read(rdram, trail, motion_trail::segment_count));
    if (segments == 0) {
        return;
    }
    colour(rdram, trail, segments);
    // The pass behind runs before the pass in front, and each pass ages every segment.
    const bool behind = draw_pass(rdram, ctx, trail, segments, false);
    const bool in_front = draw_pass(rdram, ctx, trail, segments, true);
    if (!behind && !in_front) {
        // When neither pass draws, every segment has died, so the count drops to 0 and the next
        // segment is built as a fresh segment 0.
        write(rdram, trail, motion_trail::segment_count, 0);
    }
}
