// The announcements: a message made from its template (flags, words, fade,
// first wait), the missing image, the countdown's removal hook, and the frames
// of each callback the templates name, the continue countdown with the stick.

#include "round_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;

// Each test makes messages through make(), which calls func_80015FB4 with a template number and
// returns the object, or 0 when none is made. The readers return fields at the widths the
// expectations compare, and frame is the timer field that the callbacks advance.
class HudMessageTest : public RoundFixture {
protected:
    uint32_t make(uint32_t n) { return call(func_80015FB4, {n}); }
    uint8_t alpha(uint32_t m) { return field(m, game_object::alpha); }
    int16_t frame(uint32_t m) { return field(m, game_object::timer); }
    uint32_t flags(uint32_t m) { return field(m, game_object::flags); }
};

TEST_F(HudMessageTest, MessageTakesItsTemplatesWords) {
    set(message_template(4), hud_message_template::fade_step, 0);
    set(message_template(2), hud_message_template::sound, -1);
    memory.set_u32(kernel::default_position.address + 8, 500); // the scene models' position: not the messages'
    struct Case {
        uint32_t n;
        uint32_t flags;
        uint8_t alpha;
        uint32_t fade, sound;
    };
    // Template 2 keeps its fade step of 16 but has its sound set to -1, and template 4 has its
    // fade step zeroed and keeps sound 4. The expected flags differ only in 0x2000, and the alpha
    // is 128 against 0.
    for (const Case& c : {Case{2, 0x1002800, 128, 16, 0xFFFFFFFF}, Case{4, 0x1000800, 0, 0, 4}}) {
        const size_t mark = log().size();
        const uint32_t m = make(c.n);
        // Only the calls logged since mark are compared, so earlier makes stay out of each case's
        // expected sequence.
        EXPECT_EQ(log_since(mark), making(c.n, "ABAB"));
        EXPECT_EQ(m, message(c.n));
        EXPECT_EQ(flags(m), c.flags);
        EXPECT_EQ(alpha(m), c.alpha);
        EXPECT_EQ(field(m, game_object::kind_words[0]), c.fade);
        // The expected 100 + n ties this word to the template number, so a message built from the
        // wrong template fails here.
        EXPECT_EQ(field(m, game_object::kind_words[1]), 100 + c.n);
        EXPECT_EQ(field(m, game_object::kind_words[2]), c.sound);
        EXPECT_EQ(delay_of(m), 2);
        EXPECT_EQ(field(m, game_object::collision), 0u);
        for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(field(m, game_object::position[i]), 0);
    }
    // The countdown calls the game-over hook when it is removed.
    const uint32_t countdown = make(3);
    // Only template 3 fills the collision word, which the loop's messages leave at zero, and it
    // sets callback_flags to 0x8 as well.
    EXPECT_EQ(field(countdown, game_object::collision), address_of::func_80015F60);
    EXPECT_EQ(field(countdown, game_object::callback_flags), 0x8);
}

TEST_F(HudMessageTest, MessageWithoutItsImageIsNotMade) {
    unload_message(3);
    // A return of 0 with no model created shows that the image is checked before any instance is
    // made.
    EXPECT_EQ(make(3), 0u);
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(log_of("create_model_instance").empty());
}

TEST_F(HudMessageTest, DelayedMessageAppearsThenHoldsItsLastFrame) {
    model_frames = 3;
    const uint32_t m = make(5);
    set(m, game_object::flags, 0x4);
    set(m, game_object::kind_words[1], 2);
    std::vector<int> frames;
    // With three model frames and a wait word of 2, the first call leaves flag 0x4 and frame 0.
    // Later calls advance one frame each and stop on frame 2, the last one, and the flags end at
    // 0. The sound plays once, not on every call.
    for (int i = 0; i < 6; i++) {
        call(func_80015CD8, {m});
        frames.push_back(frame(m));
        if (i == 0) EXPECT_EQ(flags(m), 0x4u); // still waiting
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 2, 2, 2}));
    EXPECT_EQ(flags(m), 0u);
    EXPECT_EQ(log_of("sound_play"), (std::vector<std::string>{"sound_play(2,5)"}));
}

TEST_F(HudMessageTest, AnimatedMessageHoldsThenFadesAway) {
    model_frames = 2;
    const uint32_t m = make(6);
    set(m, game_object::kind_words[1], 2);
    set(m, game_object::kind_words[0], 50);
    std::vector<int> frames, alphas;
    for (int i = 0; i < 7; i++) {
        call(func_80015D60, {m});
        frames.push_back(frame(m));
        alphas.push_back(alpha(m));
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 2, 2, 2, 2, 2}));
    // The alpha holds at 128 for three calls and then drops by the fade step of 50: 128, 78, 28.
    // Then 28 - 50 stops at 0 instead of wrapping the byte. At 0 the message has flag 0x10 set and
    // its task's 0x80 flag set.
    EXPECT_EQ(alphas, (std::vector<int>{128, 128, 128, 78, 28, 0, 0}));
    EXPECT_EQ(flags(m) & 0x10u, 0x10u);
    EXPECT_EQ(field(field(m, game_object::current_task), object_task::flags) & 0x80u, 0x80u);
    EXPECT_EQ(log_of("sound_play"), (std::vector<std::string>{"sound_play(2,6)"}));

    // A sound of -1 plays nothing.
    set(message_template(6), hud_message_template::sound, -1);
    const uint32_t silent = make(6);
    call(func_80015D60, {silent});
    // The count stays at the one earlier play, so the -1 sound adds no call.
    EXPECT_EQ(log_of("sound_play").size(), 1u);
}

TEST_F(HudMessageTest, FadeStepZeroEndsOnlyAtAlphaZero) {
    struct Case {
        uint8_t alpha;
        bool ends;
    };
    for (const Case& c : {Case{0, true}, Case{40, false}}) {
        // SetUp is rerun so that each case starts from a fresh fixture and a fresh message.
        SetUp();
        const uint32_t m = make(10);
        set(m, game_object::kind_words[0], 0);
        set(m, game_object::kind_words[1], 1);
        set(m, game_object::alpha, c.alpha);
        call(func_80015E24, {m});
        // With a fade step of 0 the alpha stays as it was set, and only the case already at 0 sets
        // flag 0x10.
        EXPECT_EQ((flags(m) & 0x10u) != 0, c.ends) << int(c.alpha);
        EXPECT_EQ(alpha(m), c.alpha);
    }
}

TEST_F(HudMessageTest, StickPushesSkipTheContinueCountdown) {
    model_frames = 100;
    memory.set_u16(round_winner.address, 0); // the loser is side 1
    const uint32_t worker = start_round();
    const uint32_t prompt = make(8);
    set(worker, game_object::kind_words[5], prompt);
    const uint32_t countdown = make(3);
    set(countdown, game_object::flags, flags(countdown) | 0x4);
    set(countdown, game_object::kind_words[1], 0);
    const int32_t prompt_time = static_cast<int32_t>(field(prompt, game_object::kind_words[1]));

    struct Frame {
        uint16_t buttons;
        int frame;
        int32_t prompt_time;
    };
    // A push skips 30; holding it does not skip again; after a release the
    // next push does. The winner's stick does nothing.
    press(0, 0x2000);
    // Player 0 is the winner; it holds 0x2000 throughout and changes nothing. Traced: with no push
    // the frame is 1. A new push adds 1 plus 30, giving 32, and takes 30 off the prompt's time.
    // Holding the push adds only 1 (33), and a release gives 34. A different button, 0x8000, skips
    // again to 65 and leaves the prompt's time 60 down.
    for (const Frame& f : {Frame{0x0000, 1, prompt_time}, Frame{0x2000, 32, prompt_time - 30},
                           Frame{0x2000, 33, prompt_time - 30}, Frame{0x0000, 34, prompt_time - 30},
                           Frame{0x8000, 65, prompt_time - 60}}) {
        press(1, f.buttons);
        call(func_80016144, {countdown});
        EXPECT_EQ(frame(countdown), f.frame);
        EXPECT_EQ(static_cast<int32_t>(field(prompt, game_object::kind_words[1])), f.prompt_time);
        // The countdown keeps this frame's buttons in kind_words[1], and comparing against them is
        // how a new push is told apart from a hold.
        EXPECT_EQ(field(countdown, game_object::kind_words[1]), f.buttons);
    }
    EXPECT_EQ(flags(countdown) & 0x4u, 0u);

    // After the animation it fades, pausing while a direction is held.
    set(countdown, game_object::timer, 100);
    set(countdown, game_object::kind_words[0], 100);
    press(1, 0x4000);
    call(func_80016144, {countdown});
    EXPECT_EQ(alpha(countdown), 128);
    EXPECT_EQ(field(countdown, game_object::kind_words[1]), 0x3FFFu);
    press(1, 0);
    call(func_80016144, {countdown});
    // Once the direction is released, the fade step of 100 takes 128 to 28. The next call reaches
    // 0 and sets flag 0x10.
    EXPECT_EQ(alpha(countdown), 28);
    call(func_80016144, {countdown});
    EXPECT_EQ(alpha(countdown), 0);
    EXPECT_EQ(flags(countdown) & 0x10u, 0x10u);
}

TEST_F(HudMessageTest, UnusedRecordWalkWritesNothing) {
    const std::vector<uint8_t> before = [&] {
        std::vector<uint8_t> out(0x100);
        memory.read_bytes(0x80390000, out);
        return out;
    }();
    // The 0x100 bytes at 0x80390000 are compared before and after the call, and func_80025B40 is
    // the only call logged.
    call(func_800156B0, {0x80390000});
    std::vector<uint8_t> after(0x100);
    memory.read_bytes(0x80390000, after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(log(), (std::vector<std::string>{"func_80025B40()"}));
}

} // namespace
} // namespace quellmar::test
