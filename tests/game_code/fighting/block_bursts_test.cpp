// Block-hit particle bursts: the slots' reset with velocities drawn from the
// seeded generator, the choice of a slot, the particles' flight, bounces and
// settling, the fading colour and the triangles handed to the frame's lists.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "game_common/memory.h"
#include "game_fighting/functions.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_sdk/memory_map.h"
#include "game_test/callee_fakes.h"
#include "game_test/game_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;
namespace game_object = kernel::game_object;
namespace turbo3d_state = kernel::turbo3d_state;

// Fake workers are handed out from here, 0x400 apart, so start() can work out which one a burst
// got.
constexpr uint32_t worker_base = 0x80300000;
// The attacker's colour word, passed as the third argument of every start; the fading test runs
// the burst's colour towards it.
constexpr uint32_t colour_bytes = 0x80310000;
// The blocker object, passed as the second argument of a start; its z position is the depth that
// splits particles between the two lists.
constexpr uint32_t blocker = 0x80311000;
// Both display lists start at these buffers; SetUp points the kernel cursors here so entries() can
// read back what one frame appended.
constexpr uint32_t turbo3d_list = 0x80320000;
constexpr uint32_t deferred_list = 0x80321000;
// One unit in 16.16 fixed point: 5 units is 0x50000, and 0x28000 is 2.5 units.
constexpr int32_t unit = 0x10000;

// Slots lie back to back from burst_slots; the tests use slots 0 to 3.
uint32_t slot(uint32_t i) { return burst_slots.address + burst_slot::size * i; }
uint32_t particle(uint32_t s, uint32_t n) { return s + burst_slot::particles.offset + burst_particle::size * n; }
// A slot begins with its states, turbo3d_state::size apart; the reset test checks 12 of them per
// slot.
uint32_t state(uint32_t s, uint32_t k) { return s + turbo3d_state::size * k; }

// The recorded call that loads the camera's matrix into a state.
std::string conversion(uint32_t t) {
    // The text has to match the recorder's form exactly: upper-case hex without a prefix and
    // arguments separated by a comma.
    char text[64];
    std::snprintf(text, sizeof text, "math_mtxf2mtx(%X,%X)", t + 0x18, models::view_proj_mtx.address);
    return text;
}

// The SDK generator as the game's data describes it.
uint32_t next_random(uint32_t& seed) {
    // The product and the shift work on 32-bit values, so they wrap; from seed 1, x = 4 and (6 *
    // 7) >> 2 = 10, which is both the new seed and the result.
    const uint32_t x = 4 * seed;
    seed = ((x + 2) * (x + 3)) >> 2;
    return seed;
}

class BlockBurst : public GameFixture {
protected:
    void SetUp() override {
        callee_fakes().reset();
        // Gives successive workers, or 0 when refused; workers only grows in the branch that makes
        // one, so start() can still find the last worker made.
        callee_fakes().on("create_worker", [this](uint8_t*, morvex_context* c) {
            const uint32_t worker = refuse_workers ? 0 : worker_base + 0x400 * workers++;
            c->r2 = morvex::sign_extend_32(worker);
        });
        // The rotation's input must be (4, 6, 0); the fake writes the turned vector back over it,
        // and the triangle test derives every corner from (3, 5, 2).
        callee_fakes().on("math_rotate_vector", [](uint8_t* r, morvex_context* c) {
            const uint32_t v = static_cast<uint32_t>(c->r4);
            EXPECT_EQ(read_s32(r, v), 4);
            EXPECT_EQ(read_s32(r, v + 4), 6);
            EXPECT_EQ(read_s32(r, v + 8), 0);
            // A camera turned so that the edge vector has all three parts.
            write_s32(r, v, 3);
            write_s32(r, v + 4, 5);
            write_s32(r, v + 8, 2);
        });
        // The seed is set before the reset so the reset test can replay the same draws from 12345.
        memory.set_u32(sdk::gu_random_seed.address, 12345);
        // Every test begins from the slots this reset sets up.
        call(func_80023200);
        memory.set_u32(colour_bytes, 0x64281E00); // red 100, green 40
        memory.set_u32(kernel::turbo3d_cursor.address, turbo3d_list);
        memory.set_u32(kernel::deferred_cursor.address, deferred_list);
        // The calls the reset made are dropped so each test sees only its own.
        callee_fakes().clear_calls();
    }

    // Starts a burst from (x, y, z); the worker made for it, or 0.
    uint32_t start(int16_t x, int16_t y, int16_t z) {
        const uint32_t point = 0x80312000;
        memory.set_u16(point, static_cast<uint16_t>(x));
        memory.set_u16(point + 2, static_cast<uint16_t>(y));
        memory.set_u16(point + 4, static_cast<uint16_t>(z));
        // A start that finds no free slot makes no worker, and that is how a full set of slots
        // shows up here.
        const size_t before = callee_fakes().calls_of("create_worker").size();
        call(func_80023BE4, {point, blocker, colour_bytes});
        if (callee_fakes().calls_of("create_worker").size() == before) {
            return 0;
        }
        // With workers refused, create_worker was called but returned 0, so 0 is returned too.
        return refuse_workers ? 0 : worker_base + 0x400 * (workers - 1);
    }

    // Runs the burst's per-frame function, the same one start() hands to create_worker, on the
    // given worker.
    void frame(uint32_t worker) { call(func_80023628, {worker}); }

    // Puts particle n in flight at (x, y, z) units with velocity (vx, vy, vz)
    // in 16.16.
    void place(uint32_t s, uint32_t n, int32_t x, int32_t y, int32_t z, int32_t vx = 0, int32_t vy = -0x28000,
               int32_t vz = 0) {
        // The default vertical speed of -2.5 units is exactly cancelled by one frame's gravity of
        // +2.5, so a particle placed with it does not move that frame.
        const uint32_t p = particle(s, n);
        const int32_t position[3] = {x * unit, y * unit, z * unit};
        const int32_t velocity[3] = {vx, vy, vz};
        for (uint32_t a = 0; a < 3; a++) {
            set(p, burst_particle::position[a], position[a]);
            set(p, burst_particle::velocity[a], velocity[a]);
        }
        set(p, burst_particle::settled, 0);
    }
    // Twenty particles per slot; once all are settled, a frame finds nothing moving and ends the
    // burst unless place() restarts some.
    void settle_all(uint32_t s) {
        for (uint32_t n = 0; n < 20; n++) {
            set(particle(s, n), burst_particle::settled, 1);
        }
    }

    // Each entry is four words, 16 bytes; the loop reads from the list's start up to where the
    // frame left the cursor, so an unchanged cursor gives no entries.
    std::vector<std::array<uint32_t, 4>> entries(uint32_t list, Global<uint32_t> cursor) {
        std::vector<std::array<uint32_t, 4>> out;
        for (uint32_t at = list; at < memory.u32(cursor.address); at += 16) {
            out.push_back({word(at), word(at + 4), word(at + 8), word(at + 12)});
        }
        return out;
    }

    bool refuse_workers = false;
    uint32_t workers = 0;
};

TEST_F(BlockBurst, ResetSetsUpTheStatesTheVelocitiesAndWhiteVertices) {
    // Replays the generator from SetUp's seed; the reset draws five numbers per particle, particle
    // by particle, slot by slot.
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t s = slot(i);
        // After the reset no slot is busy.
        EXPECT_EQ(memory.u8(burst_busy[i].address), 0);
        for (uint32_t k = 0; k < 12; k++) {
            const uint32_t t = state(s, k);
            EXPECT_EQ(field(t, turbo3d_state::render_state), 0u);
            EXPECT_EQ(field(t, turbo3d_state::texture_state), 0u);
            EXPECT_EQ(field(t, turbo3d_state::vertex_count), 15);
            EXPECT_EQ(field(t, turbo3d_state::first_vertex), 0);
            EXPECT_EQ(field(t, turbo3d_state::triangle_count), 5);
            EXPECT_EQ(field(t, turbo3d_state::state_flags), 1);
            // Every state's commands point into the slot's own list at +0x1660.
            EXPECT_EQ(field(t, turbo3d_state::rdp_commands), s + 0x1660);
            // Render mode 0x504240; one cycle, bilinear, filtered conversion,
            // perspective, RGBA16 palette.
            EXPECT_EQ(field(t, turbo3d_state::othermode[0]), 0xEF08AC00u);
            EXPECT_EQ(field(t, turbo3d_state::othermode[1]), 0x00504240u);
        }
        // These are the six command words the reset leaves at +0x1660; the second is the word the
        // fading colour later rewrites.
        const std::array<uint32_t, 6> list{0xFA000000u, 0xFFFFFFFFu, 0xFCFFFFFFu, 0xFFFDF6FBu, 0, 0};
        for (uint32_t w = 0; w < 6; w++) {
            EXPECT_EQ(word(s + 0x1660 + 4 * w), list[w]);
        }
        for (uint32_t n = 0; n < 20; n++) {
            const uint32_t p = particle(s, n);
            // The draw order matters: x magnitude, x sign, rise, z magnitude, z sign. The x and z
            // speeds are 0 to 9 units either way, and the rise is -29 to -38 units.
            int32_t vx = static_cast<int32_t>((next_random(seed) % 10) << 16);
            if (next_random(seed) & 1) vx = -vx;
            const int32_t rise = -static_cast<int32_t>((29 + next_random(seed) % 10) << 16);
            int32_t vz = static_cast<int32_t>((next_random(seed) % 10) << 16);
            if (next_random(seed) & 1) vz = -vz;
            EXPECT_EQ(field(p, burst_particle::velocity[0]), vx) << i << "/" << n;
            EXPECT_EQ(field(p, burst_particle::velocity[1]), rise);
            // rise keeps the launch speed that a start copies back into velocity[1].
            EXPECT_EQ(field(p, burst_particle::rise), rise);
            EXPECT_EQ(field(p, burst_particle::velocity[2]), vz);
        }
        // Each area has two halves 0x3C0 bytes apart, each holding 60 vertices of 16 bytes; area A
        // starts at +0x420 and area B at +0xBA0, right after A's two halves.
        EXPECT_EQ(field(s, burst_slot::halves_b[0]), s + 0xBA0);
        EXPECT_EQ(field(s, burst_slot::halves_b[1]), s + 0xF60);
        EXPECT_EQ(field(s, burst_slot::halves_a[0]), s + 0x420);
        EXPECT_EQ(field(s, burst_slot::halves_a[1]), s + 0x7E0);
        EXPECT_EQ(field(s, burst_slot::index), static_cast<int32_t>(i));
        // The four halves hold 240 vertices between them; each vertex starts with zero coordinates
        // in its first word and all ones in its last.
        for (uint32_t v = 0; v < 240; v++) {
            const uint32_t vertex = s + 0x420 + 16 * v; // area A, then area B
            EXPECT_EQ(word(vertex), 0u);
            EXPECT_EQ(word(vertex + 12), 0xFFFFFFFFu);
        }
    }
    // After 4 slots × 20 particles × 5 draws = 400 draws, the SDK seed matches the replay, so the
    // reset draws nothing else.
    EXPECT_EQ(memory.u32(sdk::gu_random_seed.address), seed);
    // The shared empty state has no vertices or triangles; a frame appends it to close the turbo3d
    // list.
    const uint32_t empty = burst_empty_state.address;
    EXPECT_EQ(field(empty, turbo3d_state::vertex_count), 0);
    EXPECT_EQ(field(empty, turbo3d_state::triangle_count), 0);
    EXPECT_EQ(field(empty, turbo3d_state::rdp_commands), burst_empty_commands.address);
    EXPECT_EQ(word(burst_empty_commands.address), 0xFA000000u);
}

TEST_F(BlockBurst, AStartTakesTheLowestFreeSlotAndAFifthFindsNone) {
    const uint32_t first = start(-300, -500, 1200);
    ASSERT_NE(first, 0u);
    // The worker runs the burst's per-frame function, the one frame() calls.
    EXPECT_EQ(callee_fakes().texts("create_worker")[0], "create_worker(80023628,E00)");
    // The worker's kind words carry the slot and the colour pointer to that per-frame function.
    EXPECT_EQ(word(first + game_object::kind_words.offset), slot(0));
    EXPECT_EQ(word(first + game_object::kind_words.offset + 4), colour_bytes);
    const uint32_t s = slot(0);
    // Every particle starts at the given point in 16.16, with its vertical speed set back to its
    // rise.
    for (uint32_t n = 0; n < 20; n++) {
        const uint32_t p = particle(s, n);
        EXPECT_EQ(field(p, burst_particle::position[0]), -300 * unit);
        EXPECT_EQ(field(p, burst_particle::position[1]), -500 * unit);
        EXPECT_EQ(field(p, burst_particle::position[2]), 1200 * unit);
        EXPECT_EQ(field(p, burst_particle::velocity[1]), field(p, burst_particle::rise));
    }
    // The colour starts at 255 in all four channels, and the delay at 7 frames before fading
    // begins.
    for (uint32_t c = 0; c < 4; c++) {
        EXPECT_EQ(field(s, burst_slot::colour[c]), 255);
    }
    EXPECT_EQ(field(s, burst_slot::delay), 7);
    EXPECT_EQ(field(s, burst_slot::blocker), blocker);

    // Each further start takes the next slot up.
    for (int i = 1; i < 4; i++) {
        EXPECT_EQ(word(start(0, 0, 0) + game_object::kind_words.offset), slot(static_cast<uint32_t>(i)));
    }
    EXPECT_EQ(start(0, 0, 0), 0u) << "five bursts: the fifth makes no particles";
    EXPECT_EQ(callee_fakes().calls_of("create_worker").size(), 4u);

    // Clearing a busy flag frees that slot, and as the lowest free one it is taken by the next
    // start.
    memory.set_u8(burst_busy[1].address, 0);
    EXPECT_EQ(word(start(0, 0, 0) + game_object::kind_words.offset), slot(1));
}

TEST_F(BlockBurst, ASlotWhoseWorkerCannotBeMadeIsFreeAgain) {
    // The slot is held busy for the start, then freed when no worker comes back.
    refuse_workers = true;
    start(10, -20, 30);
    EXPECT_EQ(memory.u8(burst_busy[0].address), 0);
    refuse_workers = false;
    EXPECT_EQ(word(start(10, -20, 30) + game_object::kind_words.offset), slot(0));
}

// One frame of a particle: gravity adds 2.5 units to the vertical speed, then the particle moves;
// one that reaches y = 0 is put on the floor and bounces at half its speed, or settles when that
// half is below 2.5 units.
struct Fall {
    int32_t vy_before;    // 16.16, before this frame's gravity
    int32_t y_before;     // units
    bool settles;
    int32_t vy_after;     // 16.16
    int32_t y_after;      // 16.16
};

TEST_F(BlockBurst, ParticlesFallBounceAtHalfSpeedAndSettle) {
    // Each vy_before has 0x28000 taken off, so after this frame's gravity the speed is the round
    // number named in the case's comment.
    const Fall cases[] = {
        // Reaching the floor at 2 units a frame: 2 >> 1 = 1 < 2.5, settled.
        {2 * unit - 0x28000, -1, true, 2 * unit, 0},
        // At 10 a frame: bounces up at 5.
        {10 * unit - 0x28000, -1, false, -5 * unit, 0},
        // Exactly 5 a frame: half is 2.5, not below it, so it bounces.
        {5 * unit - 0x28000, -1, false, -0x28000, 0},
        // Still in the air: gravity and the move only.
        {-10 * unit, -100, false, -10 * unit + 0x28000, -100 * unit - 10 * unit + 0x28000},
    };
    const uint32_t worker = start(0, 0, 0);
    const uint32_t s = slot(0);
    // Everything is settled first so only the four placed particles move.
    settle_all(s);
    for (uint32_t n = 0; n < 4; n++) {
        // Horizontal speeds of 3 and -1 units from x 7 and z -9 give 10 and -10 in every case,
        // whatever happens vertically.
        place(s, n, 7, cases[n].y_before, -9, 3 * unit, cases[n].vy_before, -unit);
    }
    frame(worker);
    for (uint32_t n = 0; n < 4; n++) {
        const uint32_t p = particle(s, n);
        EXPECT_EQ(field(p, burst_particle::settled) != 0, cases[n].settles) << n;
        EXPECT_EQ(field(p, burst_particle::velocity[1]), cases[n].vy_after) << n;
        EXPECT_EQ(field(p, burst_particle::position[1]), cases[n].y_after) << n;
        EXPECT_EQ(field(p, burst_particle::position[0]), 10 * unit);
        EXPECT_EQ(field(p, burst_particle::position[2]), -10 * unit);
    }
    // Cases two to four still move, so the burst stays busy.
    EXPECT_EQ(memory.u8(burst_busy[0].address), 1);
}

TEST_F(BlockBurst, TheBurstEndsWhenNothingMovesOrTheModeEndsBursts) {
    const uint32_t worker = start(0, 0, 0);
    // With every particle settled, the frame ends the burst: the slot is freed, flag 0x10 is set
    // on the worker, and nothing is drawn.
    settle_all(slot(0));
    frame(worker);
    EXPECT_EQ(memory.u8(burst_busy[0].address), 0);
    EXPECT_EQ(field(worker, game_object::flags) & 0x10, 0x10u);
    EXPECT_EQ(entries(turbo3d_list, kernel::turbo3d_cursor).size(), 0u);

    // Slot 0 is free again, so this start reuses it with fresh particles.
    const uint32_t second = start(0, -100, 0);
    // Mode flag 0x2000 ends the burst before anything else happens: no delay is counted and no
    // particle moves.
    memory.set_u16(kernel::mode_flags.address, 0x2000);
    frame(second);
    EXPECT_EQ(memory.u8(burst_busy[0].address), 0);
    EXPECT_EQ(field(second, game_object::flags) & 0x10, 0x10u);
    EXPECT_EQ(field(slot(0), burst_slot::delay), 7) << "nothing else happens";
    EXPECT_EQ(field(particle(slot(0), 0), burst_particle::position[1]), -100 * unit);
}

TEST_F(BlockBurst, TheColourWaitsSevenFramesThenFadesTowardsTheAttackersColour) {
    // Starting 30000 units up keeps every particle in the air through all the frames here.
    const uint32_t worker = start(0, -30000, 0);
    const uint32_t s = slot(0);
    // For the seven frames of the delay, the colour word in the command list stays all ones.
    for (int f = 0; f < 7; f++) {
        frame(worker);
        EXPECT_EQ(word(s + 0x1664), 0xFFFFFFFFu) << f;
    }
    // On the eighth frame red drops by 3, green by 2 and alpha by 2, while blue stays: 0xFC, 0xFD,
    // 0xFF, 0xFD. The first command word is left alone.
    frame(worker);
    EXPECT_EQ(word(s + 0x1660), 0xFA000000u);
    EXPECT_EQ(word(s + 0x1664), 0xFCFDFFFDu);
    // A channel below its step starts again from the attacker's colour; alpha
    // stops at 0.
    set(s, burst_slot::colour[0], 2);
    set(s, burst_slot::colour[1], 1);
    set(s, burst_slot::colour[3], 1);
    // Red 2 and green 1 restart at the attacker's 100 and 40, alpha 1 goes to 0, and blue stays at
    // 255.
    frame(worker);
    EXPECT_EQ(word(s + 0x1664), 0x6428FF00u);
    // The next frame steps on from there: red 100 - 3 = 97 (0x61) and green 40 - 2 = 38 (0x26).
    frame(worker);
    EXPECT_EQ(word(s + 0x1664), 0x6126FF00u);
}

TEST_F(BlockBurst, ParticlesBehindTheBlockerGoToTheTurbo3dListAndInFrontToTheDeferredList) {
    const uint32_t worker = start(0, 0, 0);
    const uint32_t s = slot(0);
    settle_all(s);
    // Depth is the z coordinate plus 0.5; the blocker stands at z = 100.
    for (uint32_t k = 0; k < 16; k++) {
        memory.set_u32(models::view_proj_mtx[k].address, 0);
    }
    memory.set_u32(models::view_proj_mtx[10].address, std::bit_cast<uint32_t>(1.0f));
    memory.set_u32(models::view_proj_mtx[14].address, std::bit_cast<uint32_t>(0.5f));
    set(blocker, game_object::position[2], 100);
    // Frame buffer 1 puts this frame's states from 5 onwards and its vertices in the second half
    // of each area.
    memory.set_u16(kernel::framebuffer_index.address, 1);
    std::vector<std::array<int32_t, 3>> behind, in_front;
    for (uint32_t n = 0; n < 10; n++) {
        // Particles 0 to 6 sit at z 101 to 107, deeper than the blocker; particles 7 to 9 sit at z
        // 93, 92 and 91.
        const bool back = n < 7; // 7 behind, 3 in front
        const std::array<int32_t, 3> p{static_cast<int32_t>(n) * 10 - 40, -200 - static_cast<int32_t>(n),
                                       back ? 101 + static_cast<int32_t>(n) : 100 - static_cast<int32_t>(n)};
        // place()'s default speed is cancelled by gravity, so each triangle is drawn exactly where
        // its particle was placed.
        place(s, n, p[0], p[1], p[2]);
        (back ? behind : in_front).push_back(p);
    }
    frame(worker);

    const uint32_t half_b = s + 0xF60, half_a = s + 0x7E0, triangles = burst_triangles.address;
    // Seven triangles are behind: five fill state 5 (15 vertices), and the other two go in state
    // 6, 5 * 48 = 240 bytes further on; the empty state then closes the list.
    const auto main = entries(turbo3d_list, kernel::turbo3d_cursor);
    ASSERT_EQ(main.size(), 3u);
    EXPECT_EQ(main[0], (std::array<uint32_t, 4>{0, state(s, 5), half_b, triangles}));
    EXPECT_EQ(main[1], (std::array<uint32_t, 4>{0, state(s, 6), half_b + 240, triangles}));
    EXPECT_EQ(main[2], (std::array<uint32_t, 4>{0, burst_empty_state.address, 0, 0}));
    // The three triangles in front go in a single state on the deferred list.
    const auto deferred = entries(deferred_list, kernel::deferred_cursor);
    ASSERT_EQ(deferred.size(), 1u);
    EXPECT_EQ(deferred[0], (std::array<uint32_t, 4>{0, state(s, 7), half_a, triangles}));

    // Only the first state of each list has its flag cleared and gets the camera matrix loaded;
    // state 6 keeps the 1 set by the reset.
    const std::array<uint32_t, 3> vertex_counts{15, 6, 9}, triangle_counts{5, 2, 3}, flags{0, 1, 0};
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(field(state(s, 5 + k), turbo3d_state::vertex_count), vertex_counts[k]);
        EXPECT_EQ(field(state(s, 5 + k), turbo3d_state::triangle_count), triangle_counts[k]);
        EXPECT_EQ(field(state(s, 5 + k), turbo3d_state::state_flags), flags[k]);
    }
    EXPECT_EQ(callee_fakes().texts("math_mtxf2mtx"),
              (std::vector<std::string>{conversion(state(s, 5)), conversion(state(s, 7))}));
    // Three states were used, so the next is 8; the two counts give the triangles placed in each
    // area.
    EXPECT_EQ(field(s, burst_slot::next_state), 8);
    EXPECT_EQ(field(s, burst_slot::triangles_b), 7);
    EXPECT_EQ(field(s, burst_slot::triangles_a), 3);

    // Each triangle faces the camera: edge vector (3, 5, 2).
    auto expect_triangle = [&](uint32_t half, uint32_t t, const std::array<int32_t, 3>& p) {
        // Each triangle takes 48 bytes, three vertices of 16 with x, y and z as signed halfwords
        // in whole units; its corners are p - (3, 5, 2), p + (3, -5, 2) and p + (0, 5, 0).
        const int32_t corners[3][3] = {{p[0] - 3, p[1] - 5, p[2] - 2}, {p[0] + 3, p[1] - 5, p[2] + 2}, {p[0], p[1] + 5, p[2]}};
        for (uint32_t c = 0; c < 3; c++) {
            for (uint32_t a = 0; a < 3; a++) {
                EXPECT_EQ(static_cast<int16_t>(memory.u16(half + 48 * t + 16 * c + 2 * a)), corners[c][a]);
            }
        }
    };
    for (uint32_t t = 0; t < behind.size(); t++) expect_triangle(half_b, t, behind[t]);
    for (uint32_t t = 0; t < in_front.size(); t++) expect_triangle(half_a, t, in_front[t]);
}

TEST_F(BlockBurst, AnEmptyAreaStillClosesTheTurbo3dListButAddsNothingDeferred) {
    const uint32_t worker = start(0, 0, 0);
    const uint32_t s = slot(0);
    settle_all(s);
    place(s, 0, 0, -100, 0);
    // Depth 0 everywhere: not behind the blocker, so the particle is in front.
    frame(worker);
    // With nothing behind, the turbo3d list still gets its closing empty state and nothing else.
    const auto main = entries(turbo3d_list, kernel::turbo3d_cursor);
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0][1], burst_empty_state.address);
    const auto deferred = entries(deferred_list, kernel::deferred_cursor);
    ASSERT_EQ(deferred.size(), 1u);
    EXPECT_EQ(deferred[0][1], state(s, 0)) << "frame buffer 0 starts at state 0";

    // The first frame moved the particle, so it is settled and placed again.
    settle_all(s);
    place(s, 0, 0, -100, 0);
    // Depth is now 0, deeper than the blocker's -1, so the particle goes behind.
    memory.set_u32(models::view_proj_mtx[14].address, std::bit_cast<uint32_t>(0.0f));
    set(blocker, game_object::position[2], -1);
    memory.set_u32(models::view_proj_mtx[10].address, std::bit_cast<uint32_t>(1.0f));
    // Only the deferred cursor is rewound; the turbo3d list keeps last frame's entry, so its 3
    // entries are that 1 plus this frame's state and closing entry.
    memory.set_u32(kernel::deferred_cursor.address, deferred_list);
    frame(worker);
    EXPECT_EQ(entries(deferred_list, kernel::deferred_cursor).size(), 0u);
    EXPECT_EQ(entries(turbo3d_list, kernel::turbo3d_cursor).size(), 3u);
}

} // namespace
} // namespace quellmar::test
