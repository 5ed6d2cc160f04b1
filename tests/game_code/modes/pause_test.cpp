// The start button's decisions and pause loop, the soft reset, and the pause
// prompt's chain of steps.

#include "game_audio/memory_map.h"
#include "menu_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;
using namespace menu_buttons;

// The message makers return this fixed object rather than one from make_object, so the tests can
// read its fields directly.
constexpr uint32_t message = fixture_objects + 0x1000;

class StartButtonTest : public ModeFixture {
protected:
    void SetUp() override {
        ModeFixture::SetUp();
        rendered = 0;
        mirrors_seen.clear();
        // Free counts of 10 tasks, 1 model and 10 objects; ThePressWaitsForFreeTasksAndModels
        // lowers these to make the press wait.
        memory.set_u32(kernel::task_pool.address + kernel::pool_descriptor::free_count.offset, 10);
        memory.set_u32(kernel::model_pool.address + kernel::pool_descriptor::free_count.offset, 1);
        memory.set_u32(kernel::object_pool.address + kernel::pool_descriptor::free_count.offset, 10);
        memory.set_u32(audio::music_player_ptr.address, 0x80260000);
        memory.set_u32(audio::music_seq_ptr.address, 0x80261000);
        // The resume log expects music_set_volume(1234), the low half of this default; the sound
        // default 0x2000 shows up as sound_set_volume(n,2000).
        memory.set_u32(audio::music_volume_default.address, 0x00011234);
        memory.set_u32(audio::sound_volume_default.address, 0x2000);
        set(message, game_object::kind_words[2], 5u); // its sound id (+0x98)
        // With message_made false, both makers return 0, as in the "challenge not made" and "no
        // message" cases.
        for (const char* maker : {"create_hud_message", "func_80015FB4"}) {
            callee_fakes().on(maker,
                              [this](uint8_t*, morvex_context* c) { return_u32(c, message_made ? message : 0); });
        }
        // The pause owner lets go after `pause_frames` rendered frames.
        callee_fakes().on("render_frame", [this](uint8_t*, morvex_context*) {
            // Each frame counts up, samples player 1's mirror byte, and on frame pause_frames sets
            // mode_flags bit 0x40, which these tests use to end the pause.
            rendered++;
            mirrors_seen.push_back(memory.u8(controller(0) + controller_record::mirror.offset));
            if (rendered == pause_frames) {
                memory.set_u16(kernel::mode_flags.address, memory.u16(kernel::mode_flags.address) | 0x40);
            }
        });
    }
    // Drops the frame calls, so an expected log holds only the calls that matter, whatever the
    // number of frames.
    std::vector<std::string> calls_but_frames() {
        std::vector<std::string> out;
        for (const std::string& call : log()) {
            if (call != "render_frame()") out.push_back(call);
        }
        return out;
    }
    bool message_made = true;
    int pause_frames = 4;
    int rendered = 0;
    std::vector<uint8_t> mirrors_seen;
};

// The calls expected when the pause starts (pause_sound) and when it ends (resume_sound), around
// each pausing case's own calls.
const std::vector<std::string> pause_sound = {"sound_set_volume(0,0)", "sound_set_volume(1,0)", "music_set_volume(708)",
                                              "alSeqpStop(80260000)"};
const std::vector<std::string> resume_sound = {"alSeqSetLoc(80261000,800A44E0)", "alSeqpPlay(80260000)",
                                               "music_set_volume(1234)", "sound_set_volume(0,2000)",
                                               "sound_set_volume(1,2000)"};

// What practice_enter_pause makes: the seven items and the menu worker.
std::vector<std::string> practice_menu() {
    std::vector<std::string> calls;
    for (uint32_t k = 0; k < 7; k++) {
        // Item k uses templates 16 and 20 bytes apart; k = 1 gives
        // create_ui_element(80052E70,80052DC0,ABAB).
        calls.push_back("create_ui_element(" + hex(0x80052E60 + 16 * k) + "," + hex(0x80052DAC + 20 * k) + ",ABAB)");
    }
    calls.push_back("create_worker(800327D8,1064)");
    return calls;
}

// Takes a by value, so it can append to and return the copy; this two-vector overload sits beside
// the fixture's list form.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(StartButtonTest, ThePressMeansAChallengePracticeOrThePauseMessage) {
    struct Case {
        const char* name;
        int16_t request;
        uint32_t player;
        uint8_t computer;
        bool made;
        std::vector<std::string> shown; // the calls before the pause sound
        bool pauses;
    };
    const std::vector<Case> cases = {
        {"human in a one-player game", 10, 0, 0, true, {"create_hud_message(8004C098,ABAB)"}, true},
        {"computer's pad in a one-player game", 11, 0, 1, true, {"func_80015FB4(1)", "sound_play(2,5)"}, true},
        {"challenge not made", 10, 1, 1, false, {"func_80015FB4(1)"}, false},
        {"versus", 20, 1, 1, true, {"create_hud_message(8004C098,ABAB)"}, true},
        {"practice", 40, 1, 0, true, practice_menu(), true},
        {"no message", 20, 0, 0, false, {"create_hud_message(8004C098,ABAB)"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again for each case, clearing memory, logs and the render count; message_made
        // is set after it, because SetUp sets it back to true.
        SetUp();
        message_made = c.made;
        memory.set_u16(game_request.address, static_cast<uint16_t>(c.request));
        set(settings_of(c.player), settings_record::is_computer, c.computer);
        set(controller(c.player), controller_record::changed, 1);
        set(controller(c.player), controller_record::enabled, 1);
        call(handle_start_button_press, {c.player});
        // A case that does not pause expects just its own calls, with the render fake still
        // counting to 5.
        if (!c.pauses) {
            EXPECT_EQ(calls_but_frames(), c.shown);
            EXPECT_EQ(rendered, 5);
            continue;
        }
        EXPECT_EQ(calls_but_frames(), joined(joined(c.shown, pause_sound), resume_sound));
        EXPECT_EQ(rendered, 4);
        EXPECT_EQ(field(controller(c.player), controller_record::changed), 0);
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0);
        // A challenge is a computer pad outside requests 20 and 40. For "computer's pad in a
        // one-player game" (computer 1, request 11), the pad must end disabled and the message's
        // update set to func_80015C58.
        const bool challenge = c.computer != 0 && c.request != 20 && c.request != 40;
        EXPECT_EQ(field(controller(c.player), controller_record::enabled), challenge ? 0 : 1);
        if (challenge) {
            EXPECT_EQ(field(message, game_object::update), modes::address_of::func_80015C58);
            EXPECT_EQ(memory.u8(kernel::task_freeze.address), 0); // cleared when the pause ends
        } else if (c.request != 40) {
            EXPECT_EQ(field(message, game_object::kind_words[0]), c.player);
        }
    }
}

TEST_F(StartButtonTest, MirrorBytesReadZeroDuringAPauseExceptInPractice) {
    for (int16_t request : {20, 40}) {
        SetUp();
        memory.set_u16(game_request.address, static_cast<uint16_t>(request));
        set(controller(0), controller_record::mirror, 3);
        set(controller(1), controller_record::mirror, 4);
        memory.set_u32(kernel::frame_options.address, 0x1);
        call(handle_start_button_press, {0});
        // The first sample is taken before the pause applies, so it reads 3. The later samples
        // read 0 in versus and stay 3 in practice, and both mirror bytes must be 3 and 4 again
        // afterwards.
        const uint8_t during = request == 40 ? 3 : 0;
        EXPECT_EQ(mirrors_seen, (std::vector<uint8_t>{3, during, during, during})) << request;
        EXPECT_EQ(field(controller(0), controller_record::mirror), 3);
        EXPECT_EQ(field(controller(1), controller_record::mirror), 4);
        EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x1u); // the pause bit set only meanwhile
    }
    // With frame_options 0x10 and no pause bit set beforehand, the value must also come back
    // unchanged.
    SetUp();
    memory.set_u32(kernel::frame_options.address, 0x10);
    call(handle_start_button_press, {0});
    EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x10u);
}

TEST_F(StartButtonTest, ThePressWaitsForFreeTasksAndModels) {
    memory.set_u32(kernel::task_pool.address + kernel::pool_descriptor::free_count.offset, 8);
    memory.set_u32(kernel::model_pool.address + kernel::pool_descriptor::free_count.offset, 0);
    pause_frames = 100;
    // The task count goes 8→9→10 over the first two frames and the model count becomes 1 on the
    // third, so both reach SetUp's 10 and 1 only then. The next frame, after the message appears,
    // sets bit 0x40.
    callee_fakes().on("render_frame", [this](uint8_t*, morvex_context*) {
        rendered++;
        const uint32_t tasks = kernel::task_pool.address + kernel::pool_descriptor::free_count.offset;
        const uint32_t models = kernel::model_pool.address + kernel::pool_descriptor::free_count.offset;
        if (rendered <= 2) memory.set_u32(tasks, memory.u32(tasks) + 1);
        if (rendered == 3) memory.set_u32(models, 1);
        if (log_of("create_hud_message").size() == 1) {
            memory.set_u16(kernel::mode_flags.address, 0x40);
        }
    });
    memory.set_u16(game_request.address, 20);
    call(handle_start_button_press, {1});
    EXPECT_EQ(log().at(3), "create_hud_message(8004C098,ABAB)");
    EXPECT_EQ(log_of("render_frame").size(), 3u + 1u); // the wait, then the pause's own frame
}

TEST_F(StartButtonTest, SoftResetFadesOutAndWaitsForTheButtonsToBeLetGo) {
    memory.set_u16(kernel::mode_flags.address, 0x1234);
    press(1, 0x900);
    std::vector<uint8_t> freeze;
    // Freeze is sampled every frame. mode_flags becomes 1 on frame 3 and player 2's buttons change
    // from 0x900 to 0x800 on frame 5; five frames and the 1,1,1,0,0 pattern fix when each wait
    // ends.
    callee_fakes().on("render_frame", [&](uint8_t*, morvex_context*) {
        rendered++;
        freeze.push_back(memory.u8(kernel::task_freeze.address));
        if (rendered == 3) memory.set_u16(kernel::mode_flags.address, 1);
        if (rendered == 5) press(1, 0x800);
    });
    memory.set_u16(kernel::current_mode.address, 9);
    call(reset_to_main_menu);
    EXPECT_EQ(log().front(), "create_worker(80002744,1000)");
    EXPECT_EQ(log_of("render_frame").size(), 5u);
    EXPECT_EQ(freeze, (std::vector<uint8_t>{1, 1, 1, 0, 0}));
    EXPECT_EQ(memory.u32(audio::music_volume.address), 1800u);
    EXPECT_EQ(memory.u32(audio::sound_volume.address), 1800u);
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 0);
    const std::vector<std::string> calls = log();
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"sync_scheduler_tasks()", "sched_wait_vretrace(0)"}));
}

// ---- the prompt ----

class PausePromptTest : public ModeFixture {
protected:
    void SetUp() override {
        ModeFixture::SetUp();
        // Each prompt step is registered at its guest address, so run() can call whichever step
        // the prompt's update holds.
        stand_at({{modes::address_of::func_8002A188, func_8002A188},
                  {modes::address_of::func_8002A0EC, func_8002A0EC},
                  {modes::address_of::func_8002A050, func_8002A050},
                  {modes::address_of::func_80029D04, func_80029D04},
                  {modes::address_of::func_80029FF4, func_80029FF4},
                  {modes::address_of::func_80029F58, func_80029F58},
                  {modes::address_of::func_80029EBC, func_80029EBC},
                  {modes::address_of::func_80029E5C, func_80029E5C},
                  {modes::address_of::func_80029DC0, func_80029DC0},
                  {modes::address_of::func_80029D84, func_80029D84}});
        prompt = fixture_objects;
        set(prompt, game_object::current_task, fixture_tasks);
        set(prompt, game_object::flags, 0x4u);
        set(prompt, game_object::kind_words[0], 1u); // player 2 paused
        memory.set_u32(kernel::fade_level.address, 77);
        call(func_8002A1F0, {prompt});
    }
    uint32_t step() const { return memory.u32(prompt + game_object::update.offset); }
    int16_t frame() { return field(prompt, game_object::timer); }
    int32_t dim() { return static_cast<int32_t>(memory.u32(kernel::fade_level.address)); }
    // One frame; `buttons` is a new input of player p for this frame only.
    void run(uint16_t buttons = 0, uint32_t p = 1) {
        set(controller(p), controller_record::pressed, buttons);
        set(controller(p), controller_record::changed, buttons != 0 ? 1 : 0);
        // Runs exactly one step of the chain. The buttons given are seen for this frame only,
        // because they are cleared right after.
        call(get_function(static_cast<int32_t>(step())), {prompt});
        set(controller(p), controller_record::pressed, 0);
        set(controller(p), controller_record::changed, 0);
    }
    int run_until(uint32_t target) {
        int frames = 0;
        // Gives up after 500 frames, so a chain that never reaches target returns 500 instead of
        // hanging.
        while (step() != target && frames < 500) {
            run();
            frames++;
        }
        return frames;
    }
    uint32_t prompt = 0;
};

TEST_F(PausePromptTest, StartStopsTasksAndShowsThePrompt) {
    EXPECT_EQ(step(), modes::address_of::func_8002A188);
    EXPECT_EQ(frame(), 1);
    EXPECT_EQ(field(prompt, game_object::flags), 0x2000000u);
    EXPECT_EQ(field(fixture_tasks, object_task::callback), kernel::address_of::task_end);
    EXPECT_EQ(memory.u8(kernel::task_freeze.address), 1);
    EXPECT_EQ(dim(), 0);
}

TEST_F(PausePromptTest, ContinueRewindsAndEndsThePause) {
    EXPECT_EQ(run_until(modes::address_of::func_8002A0EC), 58); // frames 1..58, then the question
    // 58 frames at 2 each give 116 (hex 74), which matches the last translucent quad.
    EXPECT_EQ(dim(), 116);
    EXPECT_EQ(log_of("model_update").size(), 58u);
    EXPECT_EQ(log_of("draw_translucent_quad").back(), "draw_translucent_quad(74,0)");
    run(start, 0); // the other player's input does nothing
    run();
    EXPECT_EQ(step(), modes::address_of::func_8002A0EC);
    EXPECT_EQ(dim(), 116);
    run(start | down); // confirm wins
    EXPECT_EQ(step(), modes::address_of::func_80029D04);
    int frames = 0;
    while ((memory.u16(kernel::mode_flags.address) & 0x40) == 0 && frames < 100) {
        run();
        frames++;
    }
    EXPECT_EQ(frames, 57); // 58 down to 1
    // On the way back the fade drops 2 per frame over 57 frames, from 116 to 2, before bit 0x40
    // ends the pause.
    EXPECT_EQ(dim(), 116 - 2 * 57);
    EXPECT_EQ(field(prompt, game_object::flags) & 0x10u, 0x10u);
}

TEST_F(PausePromptTest, QuitAsksAgainAndLeavesForTheMainMenu) {
    run_until(modes::address_of::func_8002A0EC);
    run(down);
    // down moves the timer from 58 to 60 and up moves it back, with the step unchanged; the timer
    // seems to mark the choice.
    EXPECT_EQ(frame(), 60);
    run(up);
    EXPECT_EQ(frame(), 58);
    EXPECT_EQ(step(), modes::address_of::func_8002A0EC);
    run(down);
    run(start);
    EXPECT_EQ(run_until(modes::address_of::func_80029F58), 59); // frames 61..118, then the question
    run(left);
    EXPECT_EQ(frame(), 120);
    run(right);
    EXPECT_EQ(frame(), 118);
    run(start); // the first answer: back to the first question
    EXPECT_EQ(run_until(modes::address_of::func_8002A050), 58);
    EXPECT_EQ(frame(), 60);
    run(start);
    run_until(modes::address_of::func_80029F58);
    run(left);
    run(start | right);
    EXPECT_EQ(step(), modes::address_of::func_80029DC0);
    memory.set_u16(kernel::current_mode.address, 8);
    // With current_mode set to 8, ten more frames must leave mode_flags at 0xC1, current_mode at 0
    // and flag 0x2000000 cleared.
    EXPECT_EQ(run_until(modes::address_of::func_80029D84), 10); // frames 121..130
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0xC1);
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 0);
    EXPECT_EQ(field(prompt, game_object::flags) & 0x2000000u, 0u);
    const int32_t dimmed = dim();
    const size_t updates = log_of("model_update").size();
    run();
    // A further frame sets delete flag 0x10 and runs no model update and no fade change.
    EXPECT_EQ(field(prompt, game_object::flags) & 0x10u, 0x10u);
    EXPECT_EQ(log_of("model_update").size(), updates);
    EXPECT_EQ(dim(), dimmed);
}

TEST_F(PausePromptTest, FrameTimerDeletesAfterFrameSeventeen) {
    const uint32_t object = fixture_objects + 0x1000;
    set(object, game_object::current_task, fixture_tasks + 0x200);
    set(object, game_object::timer, 16);
    // The timer runs 16→17 with the object kept and its task's delay set to 2; the next call
    // reaches 18 and sets flag 0x10.
    call(func_8002A250, {object});
    EXPECT_EQ(field(object, game_object::flags), 0u);
    EXPECT_EQ(field(fixture_tasks + 0x200, object_task::delay), 2);
    call(func_8002A250, {object});
    EXPECT_EQ(field(object, game_object::flags), 0x10u);
    EXPECT_EQ(field(object, game_object::timer), 18);
}

} // namespace
} // namespace quellmar::test
