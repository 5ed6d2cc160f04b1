// Block-hit particle bursts: the four slots set up at every mode start, and a
// burst started at the point where a hit was blocked.

#include "burst_slots.h"
#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_common/turbo3d_othermodes.h"
#include "game_fighting/functions.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::fighting;
namespace game_object = kernel::game_object;
namespace turbo3d_state = kernel::turbo3d_state;

namespace {

constexpr uint32_t slot_count = 4;
constexpr uint32_t states_per_slot = 12;
constexpr uint32_t vertices_per_area = 120; // both frame buffers' halves
constexpr uint32_t vertex_colour = 12;
constexpr uint32_t half_bytes = 960;

// A state draws up to five triangles of its own three vertices each.
constexpr uint8_t state_vertices = 15;
constexpr uint8_t state_triangles = 5;

constexpr uint32_t opaque_white = 0xFFFFFFFFu;
constexpr uint32_t combine_primitive = 0xFFFDF6FBu; // colour and alpha from the primitive, both cycles
constexpr uint32_t render_translucent_no_depth = 0x00504240u;

constexpr int32_t first_colour = 255;
constexpr int32_t colour_delay = 7;
constexpr int16_t worker_priority = 0xE00;

// A speed of 0 to 9 units per frame (16.16), negated on an odd draw.
int32_t random_speed(uint8_t* rdram, morvex_context* ctx) {
    int32_t speed = static_cast<int32_t>((call_game(rdram, ctx, guRandom) % 10) << 16);
    if ((call_game(rdram, ctx, guRandom) & 1) != 0) {
        speed = -speed;
    }
    return speed;
}

void draw_velocities(uint8_t* rdram, morvex_context* ctx, uint32_t slot) {
    for (uint32_t n = 0; n < burst_particle_count; n++) {
        const uint32_t particle = burst_particle_at(slot, n);
        write(rdram, particle, burst_particle::velocity[0], random_speed(rdram, ctx));
        const int32_t rise = -static_cast<int32_t>((29 + call_game(rdram, ctx, guRandom) % 10) << 16);
        write(rdram, particle, burst_particle::velocity[1], rise);
        write(rdram, particle, burst_particle::rise, rise);
        write(rdram, particle, burst_particle::velocity[2], random_speed(rdram, ctx));
    }
}

void clear_area(uint8_t* rdram, morvex_context* ctx, uint32_t area) {
    call_game(rdram, ctx, mem_fill, area, 0, vertices_per_area * burst_vertex_bytes);
    for (uint32_t v = 0; v < vertices_per_area; v++) {
        for (uint32_t c = 0; c < 4; c++) {
            write_u8(rdram, area + burst_vertex_bytes * v + vertex_colour + c, 0xFF);
        }
    }
}

} // namespace

// func_80023100 (state, RDP list): a particle state of five triangles that
// keeps the previous matrix, drawn in the primitive colour of `list`, which
// gets opaque white.
extern "C" void func_80023100(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t state = a0(ctx);
    const uint32_t list = a1(ctx);
    write(rdram, state, turbo3d_state::render_state, 0);
    write(rdram, state, turbo3d_state::texture_state, 0);
    write(rdram, state, turbo3d_state::vertex_count, state_vertices);
    write(rdram, state, turbo3d_state::first_vertex, 0);
    write(rdram, state, turbo3d_state::triangle_count, state_triangles);
    write(rdram, state, turbo3d_state::state_flags, burst_keeps_matrix);
    write(rdram, state, turbo3d_state::rdp_commands, list);
    const uint32_t words[6] = {gbi_prim_colour, opaque_white, gbi_combine, combine_primitive, 0, 0};
    for (uint32_t i = 0; i < 6; i++) {
        write_u32(rdram, list + 4 * i, words[i]);
    }
    set_state_othermodes(rdram, ctx, state + turbo3d_state::othermode.offset, render_translucent_no_depth);
}

// func_80023200: every slot free, its states set up, its particles' velocities
// drawn for the whole mode, its vertices cleared to white; then the empty state.
extern "C" void func_80023200(uint8_t* rdram, morvex_context* ctx) {
    for (uint32_t i = 0; i < slot_count; i++) {
        const uint32_t slot = burst_slot_at(i);
        write(rdram, burst_busy[i], 0);
        for (uint32_t k = 0; k < states_per_slot; k++) {
            call_game(rdram, ctx, func_80023100, slot + turbo3d_state::size * k, slot + burst_slot::commands.offset);
        }
        draw_velocities(rdram, ctx, slot);
        const uint32_t area_b = slot + burst_slot::area_b.offset;
        const uint32_t area_a = slot + burst_slot::area_a.offset;
        clear_area(rdram, ctx, area_b);
        clear_area(rdram, ctx, area_a);
        write(rdram, slot, burst_slot::halves_b[0], area_b);
        write(rdram, slot, burst_slot::halves_b[1], area_b + half_bytes);
        write(rdram, slot, burst_slot::halves_a[0], area_a);
        write(rdram, slot, burst_slot::halves_a[1], area_a + half_bytes);
        write(rdram, slot, burst_slot::index, static_cast<int32_t>(i));
    }
    call_game(rdram, ctx, func_80023100, burst_empty_state.address, burst_empty_commands.address);
    write(rdram, burst_empty_state.address, turbo3d_state::vertex_count, 0);
    write(rdram, burst_empty_state.address, turbo3d_state::triangle_count, 0);
}

// func_80023BE4 (point: three s16, blocker object, four colour bytes): the
// lowest free slot throws its particles from the point; nothing when all four
// are busy. A slot whose worker cannot be made is given back at once (the game
// would keep it busy until the next mode).
extern "C" void func_80023BE4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t point = a0(ctx);
    const uint32_t blocker = a1(ctx);
    const uint32_t colour = a2(ctx);
    uint32_t i = 0;
    while (i < slot_count && read(rdram, burst_busy[i]) != 0) {
        i++;
    }
    if (i == slot_count) {
        return;
    }
    const uint32_t slot = burst_slot_at(i);
    write(rdram, burst_busy[i], 1);
    for (uint32_t n = 0; n < burst_particle_count; n++) {
        const uint32_t particle = burst_particle_at(slot, n);
        for (uint32_t axis = 0; axis < 3; axis++) {
            const int32_t coordinate = read_s16(rdram, point + 2 * axis);
            write(rdram, particle, burst_particle::position[axis], static_cast<int32_t>(static_cast<uint32_t>(coordinate) << 16));
        }
        write(rdram, particle, burst_particle::settled, 0);
        write(rdram, particle, burst_particle::velocity[1], read(rdram, particle, burst_particle::rise));
    }
    const uint32_t worker = call_game(rdram, ctx, create_worker, address_of::func_80023628, worker_priority);
    if (worker == 0) {
        write(rdram, burst_busy[i], 0);
        return;
    }
    write(rdram, worker, game_object::kind_words[0], slot);
    write(rdram, worker, game_object::kind_words[1], colour);
    write(rdram, slot, burst_slot::triangles_a, 0);
    for (uint32_t c = 0; c < 4; c++) {
        write(rdram, slot, burst_slot::colour[c], first_colour);
    }
    write(rdram, slot, burst_slot::delay, colour_delay);
    write(rdram, slot, burst_slot::blocker, blocker);
}
