// The title sequence's workers: the opening text scrolls up one line every
// fourth frame (START skips it while it is on screen), then the two scene
// models fade and move apart, then the title model plays with its sound cues
// and hands over to the white flash that builds the main menu.

#include "scene_workers.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int32_t frames_per_step = 4;
constexpr int32_t screen_rows = 240;
constexpr int32_t first_model_retreat = 160;
constexpr uint8_t title_alpha = 128;
constexpr int32_t title_end_margin = 4; // frames before the title model's end
constexpr uint32_t title_sound = 2;
constexpr uint32_t skip_sound = 3;
constexpr uint32_t text_hidden = 0x4;

// Names and lists of the game's data.
constexpr uint32_t title_model_name = 0x800548F4;
constexpr uint32_t title_cues = 0x80049C28;

constexpr Field<int32_t> step_counter = third_word;

bool text_on_screen(uint8_t* rdram) {
    return read(rdram, models::background_scroll_y) + read(rdram, scroll_layer_height) + screen_rows >= 0;
}

void hide_text(uint8_t* rdram) {
    const uint32_t layer = read(rdram, scroll_layer);
    if (layer != 0) {
        set_bits(rdram, layer, kernel::bg_layer::flags, text_hidden);
    }
}

// One step of the models' fade after the text; at its end the title model.
void fade_step_or_title(uint8_t* rdram, morvex_context* ctx, uint32_t worker) {
    if (part_scene_models(rdram, worker, first_model_retreat)) {
        return;
    }
    delete_object(rdram, read(rdram, worker, first_model));
    delete_object(rdram, worker);
    delete_object(rdram, read(rdram, worker, second_model));
    const uint32_t title = create_named_model(rdram, ctx, kernel::default_position.address, address_of::func_80019E28,
                                              title_model_name, menu_tag);
    if (title != 0) {
        set_bits(rdram, title, game_object::flags, scene_model_flags);
        write(rdram, title, game_object::alpha, title_alpha);
    }
    call_game(rdram, ctx, sound_stop_one, system_channel, scene_music_sound);
}

} // namespace

// func_80019F40 (intro worker).
extern "C" void func_80019F40(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (text_on_screen(rdram) && start_pressed_by_either(rdram)) {
        hide_text(rdram);
        write(rdram, worker, game_object::update, address_of::func_8000A578);
        delete_object(rdram, read(rdram, worker, first_model));
        delete_object(rdram, read(rdram, worker, second_model));
        call_game(rdram, ctx, sound_stop_one, system_channel, scene_music_sound);
        call_game(rdram, ctx, sound_play, system_channel, skip_sound);
        return;
    }
    const int32_t steps = read(rdram, worker, step_counter) + 1;
    if (steps < frames_per_step) {
        write(rdram, worker, step_counter, steps);
        return;
    }
    write(rdram, worker, step_counter, 0);
    if (text_on_screen(rdram)) {
        write(rdram, models::background_scroll_y, read(rdram, models::background_scroll_y) - 1);
        return;
    }
    hide_text(rdram);
    fade_step_or_title(rdram, ctx, worker);
}

// func_80019E28 (title model): its sound cues, then the white flash a few
// frames before its animation ends.
extern "C" void func_80019E28(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t title = a0(ctx);
    play_cues(rdram, title_cues, 2, frame_of(rdram, title),
              [&](uint32_t) { call_game(rdram, ctx, sound_play, system_channel, title_sound); });
    const int16_t frame = static_cast<int16_t>(frame_of(rdram, title) + 1);
    write(rdram, title, game_object::timer, frame);
    if (frame >= read(rdram, model_of(rdram, title), models::model_record::frame_count) - title_end_margin) {
        delete_object(rdram, title);
        call_game(rdram, ctx, create_worker, address_of::func_8000A578, worker_priority);
        write(rdram, kernel::fade_level, 0);
        call_game(rdram, ctx, sound_play, system_channel, skip_sound);
    }
}
