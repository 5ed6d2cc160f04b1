// One frame of a block-hit burst: its colour fades from white towards the
// attacker's colour, its particles fly, fall and bounce, and the particles
// still moving are drawn as camera-facing triangles, those behind the blocker
// in the frame's Turbo3D list and those in front of it in the deferred list.

#include "burst_slots.h"
#include "fighter_records.h"
#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_common/numeric.h"
#include "game_fighting/functions.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::fighting;
namespace game_object = kernel::game_object;
namespace turbo3d_state = kernel::turbo3d_state;

namespace {

constexpr uint32_t triangles_per_state = 5;
constexpr uint32_t states_per_frame_buffer = 5;
constexpr uint32_t block_bytes = 240; // the fifteen vertices of one state

constexpr uint16_t mode_ends_bursts = 0x2000;
constexpr int32_t gravity = 0x28000; // 2.5 units per frame per frame

// The worker's words: its slot and the attacker's colour bytes.
constexpr Field<uint32_t> worker_slot{game_object::kind_words.offset};
constexpr Field<uint32_t> worker_colour{game_object::kind_words.offset + 4};

void end_burst(uint8_t* rdram, uint32_t worker, uint32_t slot) {
    write(rdram, burst_busy[static_cast<uint32_t>(read(rdram, slot, burst_slot::index))], 0);
    set_bits(rdram, worker, game_object::flags, object_deleted);
}

// A channel falls by `step` a frame; below the step it starts again from
// `restart`.
int32_t fade(int32_t channel, int32_t step, int32_t restart) {
    return static_cast<uint32_t>(channel) < static_cast<uint32_t>(step) ? restart : channel - step;
}

void fade_colour(uint8_t* rdram, uint32_t slot, uint32_t colour) {
    const int32_t red = fade(read(rdram, slot, burst_slot::colour[0]), 3, read_u8(rdram, colour));
    const int32_t green = fade(read(rdram, slot, burst_slot::colour[1]), 2, read_u8(rdram, colour + 1));
    const int32_t blue = read(rdram, slot, burst_slot::colour[2]);
    const int32_t alpha = fade(read(rdram, slot, burst_slot::colour[3]), 2, 0);
    write(rdram, slot, burst_slot::colour[0], red);
    write(rdram, slot, burst_slot::colour[1], green);
    write(rdram, slot, burst_slot::colour[3], alpha);
    write(rdram, slot, burst_slot::commands[0], gbi_prim_colour);
    write(rdram, slot, burst_slot::commands[1],
          static_cast<uint32_t>(red) << 24 | (static_cast<uint32_t>(green) & 0xFF) << 16 |
              (static_cast<uint32_t>(blue) & 0xFF) << 8 | (static_cast<uint32_t>(alpha) & 0xFF));
}

// Moves every particle still in the air; false when none was.
bool move_particles(uint8_t* rdram, uint32_t slot) {
    bool moved = false;
    for (uint32_t n = 0; n < burst_particle_count; n++) {
        const uint32_t particle = burst_particle_at(slot, n);
        if (read(rdram, particle, burst_particle::settled) != 0) {
            continue;
        }
        moved = true;
        for (const uint32_t axis : {0u, 2u}) {
            write(rdram, particle, burst_particle::position[axis],
                  static_cast<int32_t>(static_cast<uint32_t>(read(rdram, particle, burst_particle::position[axis])) +
                                       static_cast<uint32_t>(read(rdram, particle, burst_particle::velocity[axis]))));
        }
        int32_t vy = static_cast<int32_t>(static_cast<uint32_t>(read(rdram, particle, burst_particle::velocity[1])) +
                                          static_cast<uint32_t>(gravity));
        int32_t y = static_cast<int32_t>(static_cast<uint32_t>(read(rdram, particle, burst_particle::position[1])) +
                                         static_cast<uint32_t>(vy));
        if (y >= 0) {
            y = 0;
            const int32_t half = vy >> 1;
            if (half < gravity) {
                write(rdram, particle, burst_particle::settled, 1);
            } else {
                vy = -half;
            }
        }
        write(rdram, particle, burst_particle::velocity[1], vy);
        write(rdram, particle, burst_particle::position[1], y);
    }
    return moved;
}

// Column 2 of the camera's view-projection applied to a point: its depth,
// truncated.
int32_t depth_of(uint8_t* rdram, float x, float y, float z) {
    auto m = [&](uint32_t row) { return read(rdram, models::view_proj_mtx[4 * row + 2]); };
    return trunc_to_s32(m(0) * x + m(1) * y + m(2) * z + m(3));
}

struct Edge {
    int32_t x, y, z;
};

// One particle's triangle, written after the area's triangles of this frame.
void write_triangle(uint8_t* rdram, uint32_t half, int32_t count, const int32_t p[3], const Edge& v) {
    const int32_t corners[3][3] = {{p[0] - v.x, p[1] - v.y, p[2] - v.z},
                                   {p[0] + v.x, p[1] - v.y, p[2] + v.z},
                                   {p[0], p[1] + v.y, p[2]}};
    const uint32_t first = half + burst_vertex_bytes * 3 * static_cast<uint32_t>(count);
    for (uint32_t c = 0; c < 3; c++) {
        for (uint32_t axis = 0; axis < 3; axis++) {
            write_s16(rdram, first + burst_vertex_bytes * c + 2 * axis, wrap_s16(corners[c][axis]));
        }
    }
}

// The moving particles, each a triangle facing the camera, in area B when
// deeper than the blocker, else in area A, at the current frame buffer's half.
void place_particles(uint8_t* rdram, morvex_context* ctx, uint32_t slot) {
    GuestFrame frame(ctx, 16);
    const uint32_t vector = frame.local(0);
    write_s32(rdram, vector, 4);
    write_s32(rdram, vector + 4, 6);
    write_s32(rdram, vector + 8, 0);
    call_game(rdram, ctx, math_rotate_vector, vector, models::billboard_angles.address);
    const Edge v{read_s32(rdram, vector), read_s32(rdram, vector + 4), read_s32(rdram, vector + 8)};

    const uint32_t blocker = read(rdram, slot, burst_slot::blocker);
    const int32_t reference = depth_of(rdram, static_cast<float>(read(rdram, blocker, game_object::position[0])),
                                       static_cast<float>(read(rdram, blocker, game_object::position[1])),
                                       static_cast<float>(read(rdram, blocker, game_object::position[2])));
    write(rdram, slot, burst_slot::triangles_b, 0);
    write(rdram, slot, burst_slot::triangles_a, 0);
    const uint32_t buffer = read(rdram, kernel::framebuffer_index);
    for (uint32_t n = 0; n < burst_particle_count; n++) {
        const uint32_t particle = burst_particle_at(slot, n);
        if (read(rdram, particle, burst_particle::settled) != 0) {
            continue;
        }
        int32_t p[3];
        for (uint32_t axis = 0; axis < 3; axis++) {
            p[axis] = read(rdram, particle, burst_particle::position[axis]) >> 16;
        }
        const bool behind = reference < depth_of(rdram, static_cast<float>(p[0]), static_cast<float>(p[1]),
                                                 static_cast<float>(p[2]));
        const Field<int32_t> count = behind ? burst_slot::triangles_b : burst_slot::triangles_a;
        const uint32_t half = read(rdram, slot, behind ? burst_slot::halves_b[buffer] : burst_slot::halves_a[buffer]);
        const int32_t written = read(rdram, slot, count);
        write_triangle(rdram, half, written, p, v);
        write(rdram, slot, count, written + 1);
    }
}

// Hands an area's triangles to a list, five to a state from the slot's next
// state on; the first state of the batch loads the camera's matrix.
void emit_area(uint8_t* rdram, morvex_context* ctx, uint32_t slot, Field<int32_t> count,
               FieldArray<uint32_t, 2> halves, Global<uint32_t> cursor) {
    int32_t remaining = read(rdram, slot, count);
    uint32_t vertices = read(rdram, slot, halves[read(rdram, kernel::framebuffer_index)]);
    int32_t next = read(rdram, slot, burst_slot::next_state);
    bool first = true;
    while (remaining > 0) {
        const uint32_t triangles = remaining < 5 ? static_cast<uint32_t>(remaining) : triangles_per_state;
        const uint32_t state = slot + turbo3d_state::size * static_cast<uint32_t>(next);
        write(rdram, state, turbo3d_state::vertex_count, static_cast<uint8_t>(3 * triangles));
        write(rdram, state, turbo3d_state::triangle_count, static_cast<uint8_t>(triangles));
        if (first) {
            call_game(rdram, ctx, math_mtxf2mtx, state + turbo3d_state::matrix.offset, models::view_proj_mtx.address);
            write(rdram, state, turbo3d_state::state_flags, 0);
            first = false;
        } else {
            write(rdram, state, turbo3d_state::state_flags, burst_keeps_matrix);
        }
        emit_object(rdram, cursor, 0, state, vertices, burst_triangles.address);
        vertices += block_bytes;
        remaining -= static_cast<int32_t>(triangles);
        next++;
    }
    write(rdram, slot, burst_slot::next_state, next);
}

} // namespace

// func_800234E4 (slot): area A's triangles into the deferred Turbo3D list.
extern "C" void func_800234E4(uint8_t* rdram, morvex_context* ctx) {
    emit_area(rdram, ctx, a0(ctx), burst_slot::triangles_a, burst_slot::halves_a, kernel::deferred_cursor);
}

// func_80023628 (worker): one frame of the worker's burst; the burst ends, and
// its slot is free again, when every particle has settled or the mode ends
// all bursts.
extern "C" void func_80023628(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    const uint32_t slot = read(rdram, worker, worker_slot);
    if ((read(rdram, kernel::mode_flags) & mode_ends_bursts) != 0) {
        end_burst(rdram, worker, slot);
        return;
    }
    write(rdram, slot, burst_slot::triangles_a, 0);
    write(rdram, slot, burst_slot::next_state,
          static_cast<int32_t>(states_per_frame_buffer * read(rdram, kernel::framebuffer_index)));
    const int32_t delay = read(rdram, slot, burst_slot::delay) - 1;
    write(rdram, slot, burst_slot::delay, delay);
    if (delay < 0) {
        fade_colour(rdram, slot, read(rdram, worker, worker_colour));
    }
    if (!move_particles(rdram, slot)) {
        end_burst(rdram, worker, slot);
        return;
    }
    place_particles(rdram, ctx, slot);
    emit_area(rdram, ctx, slot, burst_slot::triangles_b, burst_slot::halves_b, kernel::turbo3d_cursor);
    emit_object(rdram, kernel::turbo3d_cursor, 0, burst_empty_state.address, 0, 0);
    call_game(rdram, ctx, func_800234E4, slot);
}
