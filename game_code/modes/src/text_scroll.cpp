// The scenes' text scroll, the closing models' fade-out, and the end of a
// scene, which chains the scenes: 7 -> 36, 35 -> 31, 36 -> 33, others -> 36.

#include "scene_workers.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int32_t end_margin = 40; // rows above the screen's top edge
constexpr int32_t first_model_retreat = 150;

uint16_t scene_after(uint16_t mode) {
    switch (mode) {
    case 7:
        return closing_text_mode;
    case 35:
        return 31;
    case 36:
        return 33;
    default:
        return closing_text_mode;
    }
}

// One frame of the scroll; true once the text has reached its end. A text
// layer that was not made counts as at its end.
bool text_at_end(uint8_t* rdram, uint32_t worker) {
    const uint32_t layer = read(rdram, scroll_layer);
    const auto at_end = [&] {
        return layer == 0 ||
               read(rdram, layer, kernel::bg_layer::y_base) + read(rdram, scroll_layer_height) + end_margin == 0;
    };
    const int32_t count = read(rdram, worker, scroll_frame_count) + 1;
    write(rdram, worker, scroll_frame_count, count);
    if (count == read(rdram, worker, scroll_frames_per_line)) {
        write(rdram, worker, scroll_frame_count, 0);
        if (!at_end()) {
            write(rdram, layer, kernel::bg_layer::y_base, read(rdram, layer, kernel::bg_layer::y_base) - 1);
        }
    }
    return at_end();
}

} // namespace

// func_8001A3EC (worker): ends the scene.
extern "C" void func_8001A3EC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    set_mode_flags(rdram, mode_leave);
    next_mode(rdram, scene_after(read(rdram, kernel::running_mode)));
    delete_object(rdram, worker);
    call_game(rdram, ctx, bg_layer_delete, read(rdram, scroll_layer));
}

// func_8001A4FC (worker): one line every (+0x98) frames until the text has
// left the screen, then mode 36 fades its models out and any other scene ends;
// START ends the scene at once. A scene that has ended in this frame does not
// end again on START (the game would delete the text layer twice).
extern "C" void func_8001A4FC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (text_at_end(rdram, worker)) {
        if (read(rdram, kernel::running_mode) == closing_text_mode) {
            write(rdram, worker, game_object::update, address_of::func_8001A490);
        } else {
            call_game(rdram, ctx, func_8001A3EC, worker);
            return;
        }
    }
    if (start_pressed_by_either(rdram)) {
        call_game(rdram, ctx, func_8001A3EC, worker);
    }
}

// func_8001A490 (worker): the first model fades and retreats while the second
// comes forward; then the scene ends.
extern "C" void func_8001A490(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (part_scene_models(rdram, worker, first_model_retreat)) {
        return;
    }
    delete_object(rdram, read(rdram, worker, first_model));
    call_game(rdram, ctx, func_8001A3EC, worker);
}
