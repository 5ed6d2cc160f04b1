// The battle's pause prompt: an animated model whose update callback steps
// through an opening, a first question (continue / quit, down and up), a
// second question (left and right) whose second answer leaves for the main
// menu, and the closing that ends the pause. Only the pausing player's new
// inputs count; a confirm wins over a direction pressed with it.

#include "menu_input.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint32_t prompt_running = 0x2000000; // object flag while the prompt runs
constexpr uint16_t leave_battle = 0x41 | 0x80;
constexpr int32_t dim_step = 2;
constexpr uint32_t whole_screen = 0;

constexpr int32_t first_question_frame = 58;
constexpr int32_t second_answer_frame = 60;
constexpr int32_t second_question_frame = 118;
constexpr int32_t second_question_second_frame = 120;
constexpr int32_t leaving_frame = 130;
constexpr int32_t closed_frame = 2;
constexpr int32_t last_timer_frame = 16;
constexpr int16_t timer_wait = 2;

void step_to(uint8_t* rdram, uint32_t prompt, uint32_t step) { write(rdram, prompt, game_object::update, step); }

void dim(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, draw_translucent_quad, read(rdram, kernel::fade_level), whole_screen);
}

void change_dim(uint8_t* rdram, int32_t by) {
    write(rdram, kernel::fade_level, static_cast<uint32_t>(static_cast<int32_t>(read(rdram, kernel::fade_level)) + by));
}

// The screen dims under the prompt, whose model is stepped.
void finish_frame(uint8_t* rdram, morvex_context* ctx, uint32_t prompt) {
    dim(rdram, ctx);
    call_game(rdram, ctx, model_update, prompt);
}

// The pausing player's new input, 0 when there is none; the input stays for
// the others to see.
uint16_t new_input(uint8_t* rdram, uint32_t prompt) {
    const uint32_t controller =
        controller_of(static_cast<uint32_t>(read(rdram, prompt, game_object::kind_words[0])) & 1);
    if (read(rdram, controller, controller_record::changed) == 0) {
        return 0;
    }
    return read(rdram, controller, controller_record::pressed);
}

// Plays the animation forward up to `last`, then goes to `next`.
void play_forward(uint8_t* rdram, uint32_t prompt, int32_t last, uint32_t next) {
    if (frame_of(rdram, prompt) < last) {
        set_frame(rdram, prompt, frame_of(rdram, prompt) + 1);
    } else {
        step_to(rdram, prompt, next);
    }
}

// Plays the animation one frame back; answers whether it went below `first`.
bool rewound_below(uint8_t* rdram, uint32_t prompt, int32_t first) {
    const int32_t frame = frame_of(rdram, prompt) - 1;
    set_frame(rdram, prompt, frame);
    return frame < first;
}

// A waiting step: confirm goes to `confirmed`; `direction` shows `frame` and
// goes to `other`.
void answer(uint8_t* rdram, morvex_context* ctx, uint32_t confirmed, uint16_t direction, int32_t frame,
            uint32_t other) {
    const uint32_t prompt = a0(ctx);
    const uint16_t input = new_input(rdram, prompt);
    if (input & start_button) {
        step_to(rdram, prompt, confirmed);
    } else if (input & direction) {
        set_frame(rdram, prompt, frame);
        step_to(rdram, prompt, other);
    }
    finish_frame(rdram, ctx, prompt);
}

} // namespace

// func_8002A1F0 (task step): the prompt starts; tasks stop and the dimming
// starts from nothing.
extern "C" void func_8002A1F0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t prompt = a0(ctx);
    step_to(rdram, prompt, address_of::func_8002A188);
    show(rdram, prompt);
    set_frame(rdram, prompt, frame_of(rdram, prompt) + 1);
    then(rdram, prompt, kernel::address_of::task_end);
    write(rdram, kernel::task_freeze, 1);
    set_bits(rdram, prompt, game_object::flags, prompt_running);
    write(rdram, kernel::fade_level, 0);
}

extern "C" void func_8002A188(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t prompt = a0(ctx);
    play_forward(rdram, prompt, first_question_frame, address_of::func_8002A0EC);
    change_dim(rdram, dim_step);
    finish_frame(rdram, ctx, prompt);
}

extern "C" void func_8002A0EC(uint8_t* rdram, morvex_context* ctx) {
    answer(rdram, ctx, address_of::func_80029D04, button_down, second_answer_frame, address_of::func_8002A050);
}

extern "C" void func_8002A050(uint8_t* rdram, morvex_context* ctx) {
    answer(rdram, ctx, address_of::func_80029FF4, button_up, first_question_frame, address_of::func_8002A0EC);
}

// func_80029D04: continue; the animation rewinds and the pause ends.
extern "C" void func_80029D04(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t prompt = a0(ctx);
    if (rewound_below(rdram, prompt, closed_frame)) {
        set_mode_flags(rdram, pause_over);
        delete_object(rdram, prompt);
    }
    change_dim(rdram, -dim_step);
    finish_frame(rdram, ctx, prompt);
}

extern "C" void func_80029FF4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t prompt = a0(ctx);
    play_forward(rdram, prompt, second_question_frame, address_of::func_80029F58);
    finish_frame(rdram, ctx, prompt);
}

extern "C" void func_80029F58(uint8_t* rdram, morvex_context* ctx) {
    answer(rdram, ctx, address_of::func_80029E5C, button_left, second_question_second_frame, address_of::func_80029EBC);
}

extern "C" void func_80029EBC(uint8_t* rdram, morvex_context* ctx) {
    answer(rdram, ctx, address_of::func_80029DC0, button_right, second_question_frame, address_of::func_80029F58);
}

// func_80029E5C: back to the first question, on its second answer.
extern "C" void func_80029E5C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t prompt = a0(ctx);
    if (rewound_below(rdram, prompt, second_answer_frame + 1)) {
        step_to(rdram, prompt, address_of::func_8002A050);
    }
    finish_frame(rdram, ctx, prompt);
}

// func_80029DC0: quit; the battle is left for the main menu.
extern "C" void func_80029DC0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t prompt = a0(ctx);
    const int32_t frame = frame_of(rdram, prompt) + 1;
    set_frame(rdram, prompt, frame);
    if (frame >= leaving_frame) {
        set_mode_flags(rdram, leave_battle);
        next_mode(rdram, main_menu_mode);
        clear_bits(rdram, prompt, game_object::flags, prompt_running);
        step_to(rdram, prompt, address_of::func_80029D84);
    }
    finish_frame(rdram, ctx, prompt);
}

extern "C" void func_80029D84(uint8_t* rdram, morvex_context* ctx) {
    delete_object(rdram, a0(ctx));
    dim(rdram, ctx);
}

// func_8002A250 (task step): a short animation that deletes its object after
// frame 17, a frame every 3.
extern "C" void func_8002A250(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const int32_t frame = frame_of(rdram, object);
    set_frame(rdram, object, frame + 1);
    if (frame > last_timer_frame) {
        delete_object(rdram, object);
    }
    wait(rdram, object, timer_wait);
}
