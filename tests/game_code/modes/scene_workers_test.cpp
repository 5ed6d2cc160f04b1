// The workers inside the title sequence and the story and ending scenes: the
// opening text with its START skip, the fade into the title model and its
// cues, the scenes' text scroll with its end and the chain of scenes, the
// closing models' fade, the cues of modes 30 and 34 with the characters that
// get none, the scene models and the camera shake trigger.

#include "mode_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;

// Six cue lists that the workers read as frame and sound word pairs ended by a zero word; SetUp
// writes a zero at the head of each, so a worker finds no cues unless a test writes a list with
// cues().
constexpr uint32_t cue_lists[] = {0x80049C28, 0x80049C5C, 0x80049C80, 0x80049CA8, 0x80049CC8, 0x80049CE0};

class SceneWorkerTest : public ModeFixture {
protected:
    // Each test starts with a background layer that serves as the scroll layer, 100 rows high, and
    // a worker running func_80019F40. The worker holds two model instances in its first two kind
    // words, both at alpha 75. The log mark is taken last, so calls() sees nothing done during
    // setup.
    void SetUp() override {
        ModeFixture::SetUp();
        layer = call(bg_layer_create, {0x80054000, 0, 0, 0, 0, 2, 0x2000});
        memory.set_u32(scroll_layer.address, layer);
        memory.set_u16(scroll_layer_height.address, 100);
        worker = call(create_worker, {address_of::func_80019F40, 0x1000});
        first = call(create_model_instance, {0, 0x1000, 0, 0});
        second = call(create_model_instance, {0, 0x1000, 0, 0});
        set(worker, game_object::kind_words[0], first);
        set(worker, game_object::kind_words[1], second);
        set(first, game_object::alpha, 75);
        set(second, game_object::alpha, 75);
        for (uint32_t list : cue_lists) memory.set_u16(list, 0);
        mark = log().size();
    }
    // Returns only the log entries made after mark, so a test can move mark forward to look at one
    // stretch of calls.
    std::vector<std::string> calls() const {
        const auto all = log();
        return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
    }
    // Writes the words two bytes apart from the list's start and adds a closing zero. An empty
    // list is just that zero.
    void cues(uint32_t list, std::initializer_list<int16_t> words) {
        uint32_t at = list;
        for (int16_t w : words) {
            memory.set_u16(at, static_cast<uint16_t>(w));
            at += 2;
        }
        memory.set_u16(at, 0);
    }
    // A deleted object is one whose flags have bit 0x10 set.
    bool deleted(uint32_t object) { return (field(object, game_object::flags) & 0x10) != 0; }
    // The depth is read as signed, so models that move toward the viewer give negative values.
    int32_t z(uint32_t object) { return static_cast<int32_t>(field(object, game_object::position[2])); }
    // Sets the timer of one fighter's object; the mode 30 and 34 workers read the featured
    // fighter's timer as its animation frame.
    void frame(uint32_t side, int16_t value) { set(fighter[side].object, game_object::timer, value); }

    uint32_t layer = 0, worker = 0, first = 0, second = 0;
    size_t mark = 0;
};

// At -340 the text still shows, so START stops sound 8 and plays sound 3. It also marks both
// models deleted and hands the worker to func_8000A578.
TEST_F(SceneWorkerTest, StartSkipsTheOpeningOnlyWhileItsTextIsOnScreen) {
    memory.set_u32(models::background_scroll_y.address, static_cast<uint32_t>(-340)); // last row still on screen
    press(1, 0x0800);
    call(func_80019F40, {worker});
    EXPECT_EQ(field(layer, kernel::bg_layer::flags), 0x6u);
    EXPECT_EQ(field(worker, game_object::update), address_of::func_8000A578);
    EXPECT_TRUE(deleted(first) && deleted(second));
    EXPECT_EQ(calls(), (std::vector<std::string>{"sound_stop_one(2000,8)", "sound_play(2000,3)"}));

    // SetUp runs again and gives the second case a new layer, worker and models.
    SetUp();
    memory.set_u32(models::background_scroll_y.address, static_cast<uint32_t>(-341)); // gone: START does nothing
    press(0, 0x0800);
    // Four calls are one fade step, and one step takes alpha from 75 to 69. This shows START was
    // ignored.
    for (int i = 0; i < 4; i++) call(func_80019F40, {worker});
    EXPECT_EQ(field(worker, game_object::update), address_of::func_80019F40);
    EXPECT_EQ(field(first, game_object::alpha), 69); // the fade went on
}

// The first three frames keep the scroll at 0, and the fourth moves it to -1. After that it moves
// one row on every fourth frame, so nine frames end at -2.
TEST_F(SceneWorkerTest, OpeningTextMovesUpOneRowEveryFourthFrame) {
    std::vector<int32_t> rows;
    for (int i = 0; i < 9; i++) {
        call(func_80019F40, {worker});
        rows.push_back(static_cast<int32_t>(memory.u32(models::background_scroll_y.address)));
    }
    EXPECT_EQ(rows, (std::vector<int32_t>{0, 0, 0, -1, -1, -1, -1, -2, -2}));
    // While the text scrolls the models keep their alpha, so the fade waits until the text is
    // gone.
    EXPECT_EQ(field(first, game_object::alpha), 75);
}

// Starting at -341 skips the text scroll. The load places the TITLE model that the worker creates
// at the end of the fade.
TEST_F(SceneWorkerTest, OpeningModelsFadeApartThenTheTitleModelComes) {
    write_string(0x800548F4, "TITLE");
    load("TITLE", 0x2000, 0, 0x80280000);
    memory.set_u32(models::background_scroll_y.address, static_cast<uint32_t>(-341));
    int steps = 0;
    // Each pass runs four frames, which is one fade step. The cap of 100 keeps a worker that never
    // ends from hanging the test.
    while (!deleted(worker) && steps < 100) {
        for (int i = 0; i < 4; i++) call(func_80019F40, {worker});
        steps++;
    }
    EXPECT_EQ(steps, 13); // 75 down by 6 until 5 or less, then the title
    // Twelve fade steps move the first model -160 a step and the second 450 a step.
    EXPECT_EQ(z(first), -160 * 12);
    EXPECT_EQ(z(second), 450 * 12);
    EXPECT_TRUE(deleted(first) && deleted(second));
    EXPECT_EQ(field(layer, kernel::bg_layer::flags) & 0x4u, 0x4u);
    const Made* title = made_with(address_of::func_80019E28);
    ASSERT_NE(title, nullptr);
    // The title model is made at full alpha 128, with the same flags as the other scene models.
    EXPECT_EQ(field(title->object, game_object::flags), 0x1002800u);
    EXPECT_EQ(field(title->object, game_object::alpha), 128);
    EXPECT_EQ(calls().back(), "sound_stop_one(2000,8)");
}

TEST_F(SceneWorkerTest, TitleModelPlaysItsCuesThenFlashes) {
    // With 12 model frames, the title model runs its cues and then flashes within the eight frames
    // below. It ends with its timer at 8.
    model_frames = 12;
    const uint32_t title = call(create_model_instance, {0, 0x1000, address_of::func_80019E28, 0});
    // The fade level starts at 99 so the test can see the title model set it to 0.
    memory.set_u32(kernel::fade_level.address, 99);
    // Cue words 3, 5 and 3 give three plays of sound 2 on channel 2000. After them come the new
    // worker and sound 3.
    cues(cue_lists[0], {3, 5, 3});
    mark = log().size();
    for (int i = 0; i < 8; i++) call(func_80019E28, {title});
    EXPECT_EQ(calls(), (std::vector<std::string>{"sound_play(2000,2)", "sound_play(2000,2)", "sound_play(2000,2)",
                                                 "create_worker(8000A578,1000)", "sound_play(2000,3)"}));
    EXPECT_TRUE(deleted(title));
    EXPECT_EQ(field(title, game_object::timer), 8); // frame count 12 less 4
    EXPECT_EQ(memory.u32(kernel::fade_level.address), 0u);

    // A list that starts with 0 plays nothing.
    SetUp();
    const uint32_t quiet = call(create_model_instance, {0, 0x1000, address_of::func_80019E28, 0});
    call(func_80019E28, {quiet});
    EXPECT_TRUE(log_of("sound_play").empty());
}

TEST_F(SceneWorkerTest, EndingModelPlaysOnceAndTheWinnersStartLeads) {
    write_string(0x80054914, "END");
    load("END", 0x4000, 0, 0x80280000);
    // This word becomes the ending model's x position.
    memory.set_u32(0x80049C4C, 11);
    set(worker, game_object::kind_words[0], 2);
    call(func_8001A334, {worker});
    call(func_8001A334, {worker});
    EXPECT_EQ(made_with(address_of::func_8001A2F4), nullptr);
    call(func_8001A334, {worker});
    const Made* model = made_with(address_of::func_8001A2F4);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(field(model->object, game_object::position[0]), 11);
    EXPECT_EQ(field(model->object, game_object::flags), 0x1002800u);
    EXPECT_EQ(field(worker, game_object::update), address_of::func_8001A294);
    // When the model is made, the counter has reached 0 and the worker has moved on to
    // func_8001A294.
    EXPECT_EQ(field(worker, game_object::kind_words[0]), 0u);

    set(field(model->object, game_object::model), models::model_record::frame_count, 3);
    call(func_8001A2F4, {model->object});
    EXPECT_EQ(field(field(model->object, game_object::current_task), kernel::object_task::callback), address_of::func_8001A2F4);
    call(func_8001A2F4, {model->object});
    EXPECT_EQ(field(model->object, game_object::timer), 2);
    EXPECT_EQ(field(field(model->object, game_object::current_task), kernel::object_task::callback),
              kernel::address_of::task_end);

    // Side 1 won, so START on pad 0 is ignored. START on pad 1 ends the worker and requests mode
    // 36.
    memory.set_u16(round_winner.address, 1);
    press(0, 0x0800);
    call(func_8001A294, {worker});
    EXPECT_FALSE(deleted(worker));
    press(1, 0x0800);
    call(func_8001A294, {worker});
    EXPECT_TRUE(deleted(worker));
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 36);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 1);
}

// Each case starts the layer at -48 with kind word 2 set to 2. Four frames scroll it two rows to
// -50, and then the scene reaches its end. Mode 36 hands the worker to the closing fade
// func_8001A490. Modes 7, 35 and 30 delete the layer and move on to modes 36, 31 and 36.
TEST_F(SceneWorkerTest, TextScrollsByLinesToItsEndThenTheSceneEnds) {
    struct Case {
        uint16_t mode;
        uint32_t update_after; // 0: the scene ended
        uint16_t next;
    };
    for (const Case& c : {Case{36, address_of::func_8001A490, 0}, Case{7, 0, 36}, Case{35, 0, 31}, Case{30, 0, 36}}) {
        SetUp();
        memory.set_u16(kernel::running_mode.address, c.mode);
        memory.set_u16(scroll_layer_height.address, 10);
        set(layer, kernel::bg_layer::y_base, -48);
        set(worker, game_object::update, address_of::func_8001A4FC);
        set(worker, game_object::kind_words[2], 2);
        set(worker, game_object::kind_words[3], 0);
        int frames = 0;
        // The loop stops once the worker changes its update, is deleted, or reaches the 20 frame
        // cap.
        while (field(worker, game_object::update) == address_of::func_8001A4FC && !deleted(worker) && frames < 20) {
            call(func_8001A4FC, {worker});
            frames++;
        }
        EXPECT_EQ(frames, 4) << c.mode;
        EXPECT_EQ(static_cast<int32_t>(field(layer, kernel::bg_layer::y_base)), -50);
        if (c.update_after != 0) {
            EXPECT_EQ(field(worker, game_object::update), c.update_after);
            EXPECT_FALSE(deleted(worker));
            continue;
        }
        EXPECT_TRUE(deleted(worker)) << c.mode;
        EXPECT_EQ(memory.u16(kernel::current_mode.address), c.next) << c.mode;
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 1);
        // When the scene ends, the only logged call deletes the scroll layer created in SetUp.
        EXPECT_EQ(calls(), (std::vector<std::string>{"bg_layer_delete(" + hex(layer) + ")"}));
    }
    // START ends the scene at once.
    SetUp();
    memory.set_u16(kernel::running_mode.address, 36);
    set(worker, game_object::kind_words[2], 5);
    press(0, 0x0800);
    call(func_8001A4FC, {worker});
    EXPECT_TRUE(deleted(worker));
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 33);
}

// The worker ends after 13 frames. By then the first model has moved -150 twelve times and is
// deleted, and the second has moved 450 twelve times and is kept. The next mode is 33.
TEST_F(SceneWorkerTest, ClosingModelsFadeThenTheSceneEnds) {
    memory.set_u16(kernel::running_mode.address, 36);
    int frames = 0;
    while (!deleted(worker) && frames < 30) {
        call(func_8001A490, {worker});
        frames++;
    }
    EXPECT_EQ(frames, 13);
    EXPECT_EQ(z(first), -150 * 12);
    EXPECT_EQ(z(second), 450 * 12);
    EXPECT_TRUE(deleted(first));
    EXPECT_FALSE(deleted(second));
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 33);
}

TEST_F(SceneWorkerTest, Mode30CuesTextAndEnd) {
    // Side 1 is featured, so its fighter's frame drives the cues, and sounds play on channel 1.
    // Side 0's frame is held at 10 to show it is not read.
    settings(1, 7, 1); // side 1 is featured
    set(fighter[1].combat_states, fighting::combat_state_record::last_frame, 300);
    // Frame 10 appears twice in the list, so that frame plays both sounds 5 and 6. Frame 20 is
    // never reached here.
    cues(cue_lists[1], {10, 5, 10, 6, 20, 7});
    const std::pair<int16_t, std::vector<std::string>> rows[] = {
        {10, {"sound_play(1,5)", "sound_play(1,6)"}},
        {11, {}},
        {260, {"bg_layer_create(80054920,0,A0,0,0,2,3000)"}},
    };
    // Each row sets one frame and checks only that frame's calls. Frame 260 creates the text
    // layer.
    for (const auto& [f, expected] : rows) {
        mark = log().size();
        frame(1, f);
        frame(0, 10);
        call(func_8001A674, {worker});
        EXPECT_EQ(calls(), expected) << f;
        EXPECT_FALSE(deleted(worker));
    }
    // The layer made at frame 260 becomes the new scroll layer.
    EXPECT_EQ(memory.u32(scroll_layer.address), layers.back());
    // Frame 298 against a last frame of 300 deletes that layer, deletes the worker and requests
    // mode 7.
    frame(1, 298);
    mark = log().size();
    call(func_8001A674, {worker});
    EXPECT_TRUE(deleted(worker));
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 7);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"bg_layer_delete(" + hex(layers.back()) + ")"}));
}

TEST_F(SceneWorkerTest, Mode34CuesDustAndProjectileExceptForCharacters2And9) {
    struct Case {
        int16_t character;
        bool cued;
    };
    for (const Case& c : {Case{4, true}, Case{2, false}, Case{9, false}}) {
        SetUp();
        // In list 2, frame 40 plays sound 12. In list 3, frames 40 and 41 each give a dust call.
        cues(cue_lists[2], {40, 12});
        cues(cue_lists[3], {40, 41});
        // Side 0 is featured here, so fighter 1's frame drives the cues, while the dust,
        // projectile and channel 0 belong to fighter 0.
        settings(1, 3, 0); // side 0: fighter 1 is featured
        set(fighter[1].p, player_record::character, c.character);
        set(fighter[1].combat_states, fighting::combat_state_record::last_frame, 500);
        std::vector<std::string> expected;
        // At frame 278 the worker spawns projectile 9 from fighter 0. For characters 2 and 9 all
        // three frames give no calls.
        for (int16_t f : {40, 41, 278}) {
            frame(1, f);
            call(func_8001A7DC, {worker});
        }
        if (c.cued) {
            const std::string g = hex(fighter[0].object);
            expected = {"sound_play(0,C)", "func_800287AC(" + g + ")", "func_800287AC(" + g + ")",
                        "projectile_spawn(" + g + ",9)"};
        }
        EXPECT_EQ(calls(), expected) << c.character;
    }
    // The featured animation's end: ten frames more, then the mode ends.
    set(fighter[1].combat_states, fighting::combat_state_record::last_frame, 100);
    frame(1, 98);
    call(func_8001A7DC, {worker});
    EXPECT_EQ(field(worker, game_object::update), address_of::func_8001A63C);
    int frames = 0;
    while (!deleted(worker) && frames < 20) {
        call(func_8001A63C, {worker});
        frames++;
    }
    EXPECT_EQ(frames, 11);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 1);
}

TEST_F(SceneWorkerTest, Mode34SoundsOnTheFeaturedFightersChannel) {
    // Lists 4 and 5 both cue frame 15. Character 9 takes list 5 and sound 2, and character 4 takes
    // list 4 and sound 1. Both play on channel 0, the featured fighter's channel.
    cues(cue_lists[4], {15, 1});
    cues(cue_lists[5], {15, 2});
    settings(1, 3, 1); // side 1: fighter 0 is featured
    frame(0, 15);
    for (int16_t character : {9, 4}) {
        set(fighter[0].p, player_record::character, character);
        call(func_8001A98C, {worker});
    }
    EXPECT_EQ(calls(), (std::vector<std::string>{"sound_play(0,2)", "sound_play(0,1)"}));
}

TEST_F(SceneWorkerTest, SceneModelsAndTheirMusic) {
    write_string(0x80054900, "ONE");
    write_string(0x80054908, "TWO");
    load("ONE", 0x2000, 0, 0x80280000);
    load("TWO", 0x2000, 0, 0x80290000);
    // These words give the second model its x and z positions.
    memory.set_u32(0x80049C3C, 7);
    memory.set_u32(0x80049C44, 9);
    // The receiver is a plain worker, and func_8001A158 stores the two models it makes in the
    // receiver's first two kind words.
    const uint32_t receiver = call(create_worker, {0, 0x1000});
    call(func_8001A158, {receiver, 0x2000});
    const Made* one = made_with(address_of::func_8001A130);
    ASSERT_NE(one, nullptr);
    // The second model is made just before the last made object, so it sits second from the end of
    // the made list.
    const uint32_t two = made[made.size() - 2].object;
    EXPECT_EQ(field(receiver, game_object::kind_words[0]), one->object);
    EXPECT_EQ(field(receiver, game_object::kind_words[1]), two);
    for (uint32_t m : {one->object, two}) {
        EXPECT_EQ(field(m, game_object::flags), 0x1002800u);
        EXPECT_EQ(field(m, game_object::alpha), 75);
    }
    EXPECT_EQ(field(two, game_object::position[0]), 7);
    EXPECT_EQ(field(two, game_object::position[2]), 9);
    // Texture scrolling is turned on for the second model only.
    EXPECT_EQ(log_of("enable_texture_scrolling_for_object"),
              (std::vector<std::string>{"enable_texture_scrolling_for_object(" + hex(two) + ",0)"}));
    const Made* music = made_with(address_of::func_80019F08);
    ASSERT_NE(music, nullptr);
    // On its first call the music worker plays sound 8 on channel 2000 once and deletes itself.
    call(func_80019F08, {music->object});
    EXPECT_TRUE(deleted(music->object));
    EXPECT_EQ(log_of("sound_play"), (std::vector<std::string>{"sound_play(2000,8)"}));
}

TEST_F(SceneWorkerTest, CameraShakeStartsOnceTheCamerasAnimationHasNone) {
    // The camera's model points to an animation table. The table's first word controls whether the
    // trigger keeps waiting.
    const uint32_t camera_model = 0x80284000;
    set(camera, game_object::model, camera_model);
    set(camera_model, models::model_record::animation_table, 0x80285000);
    memory.set_u32(0x80285000, 1);
    const uint32_t trigger = call(create_model_instance, {0, 0x1000, 0, 0});
    set(trigger, game_object::kind_words[1], 3);
    // While the word is 1 the trigger waits.
    call(func_8001A5D4, {trigger});
    EXPECT_FALSE(deleted(trigger));
    // Once the word is 0, the trigger starts the shake on the camera with its kind word 1 value of
    // 3. It then deletes itself and sets bit 0x80 in its task flags.
    memory.set_u32(0x80285000, 0);
    call(func_8001A5D4, {trigger});
    EXPECT_TRUE(deleted(trigger));
    EXPECT_EQ(field(field(trigger, game_object::current_task), kernel::object_task::flags) & 0x80u, 0x80u);
    EXPECT_EQ(log_of("camera_cutscene_shake_start"),
              (std::vector<std::string>{"camera_cutscene_shake_start(" + hex(camera) + ",3)"}));
}

} // namespace
} // namespace quellmar::test
