/*
 * Tests the screen fades that the kernel's worker objects drive. Each test creates a worker on an
 * entry or exit routine, then `run()` steps the object pass frame by frame and records the one
 * quad each frame adds to the deferred list. These recordings are compared with expected sequences
 * built from `levels()` and `join()`. The fixture's `music_play` fake decides how soon the entry
 * worker's music step completes. After the fade, the tests check `mode_flags`, `fade_level`,
 * `frame_options`, the black bit of the next VI state, and that the worker has left the object
 * list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "event_state.h"
#include "game_audio/memory_map.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "object_fixture.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;
using test::callee_fakes;

// Render-mode words as `run()` reads them, with the low three bits cleared; the exit fade's last
// frames switch from the first word to the second.
constexpr uint32_t translucent = 0x00504240u;
constexpr uint32_t opaque = 0x0F0A4000u;

// What one frame of a fade drew: the quad's alpha and render mode (no quad:
// alpha -1).
struct Drawn {
    int alpha;
    uint32_t render_mode;
    bool operator==(const Drawn&) const = default;
};

class Fades : public test::ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        // music_play as the audio code behaves: the worker's step is done at
        // once while music is on, else once its count had reached 15.
        callee_fakes().on("music_play", [](uint8_t* r, morvex_context* c) {
            // `a0` is the worker object; its first kind word counts the calls made so far.
            const uint32_t object = a0(c);
            const uint32_t count = read(r, object, game_object::kind_words[0]);
            write(r, object, game_object::kind_words[0], count + 1);
            // The count tested is the one before the increment, so with music off the first 15
            // calls (counts 0 to 14) do nothing and the 16th sets the done bits.
            if (read(r, audio::music_on) != 0 || count >= 15) {
                write(r, object, game_object::flags, read(r, object, game_object::flags) | 0x10);
                const uint32_t task = read(r, object, game_object::current_task);
                write(r, task, object_task::flags, read(r, task, object_task::flags) | 0x80);
            }
        });
        // Clearing the next VI state makes `black()` start false in every test.
        tessavarine::event_state().next().state = 0;
    }
    bool black() { return (tessavarine::event_state().next().state & tessavarine::vi_state_black) != 0; }

    // Runs the object pass for `frames` frames, noting each frame's quad.
    std::vector<Drawn> run(int frames) {
        std::vector<Drawn> drawn;
        for (int i = 0; i < frames; i++) {
            // The index alternates 0, 1, 0, …, so the quad's vertex set alternates between the two
            // 64-byte sets checked below.
            open_frame(static_cast<uint16_t>(i & 1));
            call(update_all_game_objects);
            const auto quads = objects_in(gfx_buffer::deferred_list.offset, deferred_cursor);
            // A frame with no quad is recorded as alpha -1 and mode 0, the same pair `levels()`
            // never produces.
            if (quads.empty()) {
                drawn.push_back({-1, 0});
                continue;
            }
            EXPECT_EQ(quads.size(), 1u);
            EXPECT_EQ(quads[0][1], quad_state.address);
            EXPECT_EQ(quads[0][2], screen_quads.address + 64u * (i & 1)) << "the current framebuffer's set";
            EXPECT_EQ(quads[0][3], quad_triangles.address);
            // The alpha is byte 15 of the first vertex of the set, and the mode is the word at
            // +0x14 of the quad state with its low three bits masked off.
            drawn.push_back({memory.u8(quads[0][2] + 15), word(quad_state.address + 0x14) & ~7u});
        }
        return drawn;
    }
    // The range is inclusive and the sign of `step` picks the direction: `levels(247, 7, -8)`
    // gives 247, 239, …, 7, which is 31 values.
    static std::vector<Drawn> levels(int from, int to, int step, uint32_t mode = translucent) {
        std::vector<Drawn> out;
        for (int level = from; step > 0 ? level <= to : level >= to; level += step) out.push_back({level, mode});
        return out;
    }
    static std::vector<Drawn> join(std::initializer_list<std::vector<Drawn>> parts) {
        std::vector<Drawn> out;
        for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    }
    uint16_t flags() { return memory.u16(mode_flags.address); }
};

TEST_F(Fades, TheEntryFadesInFrom247To7AfterTheBlackScreen) {
    struct Case {
        bool music;
        int black_frames;
        uint16_t flags_after;
    };
    // START checks stay off when the black screen lasted more than one frame:
    // from its second frame on it finds them switched off by itself.
    for (const Case& c : {Case{true, 6, 0x1100}, Case{false, 9, 0x1104}}) {
        // Each case resets the music switch, mode flags and frame options before creating its
        // worker, so the second case starts from the same state as the first.
        call(func_8002AC10);
        memory.set_u8(audio::music_on.address, c.music ? 1 : 0);
        memory.set_u16(mode_flags.address, 0);
        memory.set_u32(frame_options.address, 0);
        call(create_worker, {address_of::enter_black_screen, 0x1100});
        // Black frames at alpha 255, then the 31 levels from 247 to 7, then two frames with no
        // quad: `black_frames + 33` in all.
        const auto drawn = run(c.black_frames + 33);
        EXPECT_EQ(
            drawn,
            join({std::vector<Drawn>(c.black_frames, {255, translucent}), levels(247, 7, -8), {{-1, 0}, {-1, 0}}}))
            << "music " << c.music;
        EXPECT_EQ(memory.u32(fade_level.address), 7u) << "the level stays at 7";
        EXPECT_EQ(flags(), c.flags_after) << "fade-in done, entry over";
        EXPECT_EQ(memory.u32(frame_options.address), 0u);
        EXPECT_FALSE(black());
        EXPECT_TRUE(objects().empty()) << "the worker deleted itself";
    }
}

TEST_F(Fades, AnEntryThatFoundStartChecksOffLeavesThemOff) {
    memory.set_u8(audio::music_on.address, 1);
    memory.set_u16(mode_flags.address, 0x4);
    // A floor of 200 stops the descent at 207, the last level above it: 247 down to 207 is 6
    // levels, so 6 black frames plus 6 levels plus 2 empty frames make the 14 run.
    memory.set_u16(fade_floor.address, 200);
    call(create_worker, {address_of::enter_black_screen, 0x1100});
    const auto drawn = run(6 + 8);
    EXPECT_EQ(drawn, join({std::vector<Drawn>(6, {255, translucent}), levels(247, 207, -8), {{-1, 0}, {-1, 0}}}))
        << "the fade floor ends the fade-in early";
    EXPECT_EQ(flags(), 0x1104u);
}

TEST_F(Fades, ABlackEntryIsSkippedOnRequest) {
    // With 0x0400 set, no frame draws a quad, the screen is never marked black, and the flags end
    // at 0x1400.
    memory.set_u16(mode_flags.address, 0x0400);
    call(create_worker, {address_of::enter_black_screen, 0x1100});
    EXPECT_EQ(run(3), (std::vector<Drawn>{{-1, 0}, {-1, 0}, {-1, 0}}));
    EXPECT_EQ(flags(), 0x1400u);
    EXPECT_FALSE(black());
}

TEST_F(Fades, TheExitFadeRisesTo254AndHoldsASolidQuadFiveFrames) {
    memory.set_u32(fade_level.address, 100);
    int fade_calls = 0;
    // Counts the worker's requests; the tenth one writes a routine address into the worker's
    // update word, which is what lets the worker move past this step.
    callee_fakes().on("audio_fade_out_all", [&](uint8_t* r, morvex_context* c) {
        // The audio is faded out after ten frames and takes the worker's step.
        if (++fade_calls == 10) write(r, a0(c), game_object::update, 0x80021778u);
    });
    call(create_worker, {address_of::start_exit_fade, 0x1000});
    // 45 frames: one at 0 (`fade_level` is not used without flag 0x0080), 31 rising by 8 to 248,
    // six rising by 1 to 254, six opaque frames at 254, and one empty frame.
    const auto drawn = run(1 + 31 + 6 + 1 + 5 + 1);
    EXPECT_EQ(drawn, join({{{0, translucent}},
                           levels(8, 248, 8),
                           levels(249, 254, 1),
                           std::vector<Drawn>(6, {254, opaque}),
                           {{-1, 0}}}));
    EXPECT_EQ(fade_calls, 10) << "the audio fade-out is asked until it is done";
    EXPECT_EQ(flags() & 0x1, 0x1);
    EXPECT_TRUE(black());
    EXPECT_EQ(memory.u32(frame_options.address), 0x10u);
    EXPECT_TRUE(objects().empty());
}

TEST_F(Fades, AnExitFadeMayStartFromTheLevelAndKeepTheScreenOn) {
    memory.set_u32(fade_level.address, 250);
    // With 0x0080 the fade starts at `fade_level`: 250 is drawn first, then 251 to 254, then one
    // opaque frame.
    memory.set_u16(mode_flags.address, 0x0080 | 0x0800);
    call(create_worker, {address_of::start_exit_fade, 0x1000});
    EXPECT_EQ(run(1 + 4 + 1), join({{{250, translucent}}, levels(251, 254, 1), {{254, opaque}}}));
    EXPECT_EQ(flags(), 0x0800u) << "0x0080 is cleared";
    EXPECT_FALSE(black()) << "0x0800 keeps the screen from being blanked";
}

TEST_F(Fades, QuadsTakeTheGreyLevelAndTheGivenVertices) {
    memory.set_u16(quad_grey.address, 0x1234);
    const uint32_t vertices = 0x80340000u;
    call(draw_translucent_quad, {0x180, vertices});
    // Each of the four 16-byte vertices gets the low byte of the grey level (0x34 from 0x1234) in
    // its first three colour bytes and 0x80 in the last.
    for (uint32_t v = 0; v < 4; v++) EXPECT_EQ(word(vertices + 16 * v + 12), 0x34343480u);
    EXPECT_EQ(word(quad_state.address + 0x14) & ~7u, translucent);
    EXPECT_EQ(word(quad_state.address + 8), 0x04000202u) << "4 vertices from 0, 2 triangles, untransformed";
    EXPECT_EQ(word(quad_state.address + 0xC), quad_commands.address);
    EXPECT_EQ(word(quad_commands.address), 0xE7000000u);
    EXPECT_EQ(word(quad_commands.address + 8), 0xFCFFFFFFu);
    EXPECT_EQ(word(quad_commands.address + 12), 0xFFFE793Cu);
    // The quad is queued on the deferred list with a zero first word, the quad state, the given
    // vertices and the shared triangle list.
    EXPECT_EQ(objects_in(gfx_buffer::deferred_list.offset, deferred_cursor),
              (std::vector<std::vector<uint32_t>>{{0, quad_state.address, vertices, quad_triangles.address}}));
}

} // namespace
} // namespace quellmar
