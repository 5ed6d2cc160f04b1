// Snapshots of the camera's framing: the one saved before a camera animation
// or the outro, and the pose of a cutscene taken while it plays.

#include "camera_support.h"
#include "game_common/call.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

// Modes numbered below this are the early ones (menus, intros).
constexpr int16_t first_intro_mode = 18;
constexpr uint32_t frame_flag_early_snapshot = 0x1;

int16_t low_half(int32_t value) { return static_cast<int16_t>(value); }

} // namespace

// camera_save_state(): eye, target, background offsets and direction saved.
extern "C" void camera_save_state(uint8_t* rdram, morvex_context*) {
    write_vector(rdram, saved_target.address, camera_target_vector(rdram));
    write_vector(rdram, saved_eye.address, read_vector(rdram, eye_address(camera(rdram))));
    write(rdram, saved_bg_x, low_half(read(rdram, background_scroll_x)));
    write(rdram, saved_bg_y, low_half(read(rdram, background_scroll_y)));
    write(rdram, saved_bg_param, low_half(read(rdram, bg_param)));
    write(rdram, saved_tilt, read(rdram, tilt));
    if (static_cast<int16_t>(read(rdram, kernel::running_mode)) < first_intro_mode) {
        set_bits(rdram, kernel::frame_options, frame_flag_early_snapshot);
    }
}

// camera_save_target_pos(): the cutscene pose now shown.
extern "C" void camera_save_target_pos(uint8_t* rdram, morvex_context*) {
    write_vector(rdram, cutscene_eye.address, read_vector(rdram, eye_address(camera(rdram))));
    write_vector(rdram, cutscene_target.address, camera_target_vector(rdram));
    write(rdram, cutscene_bg_y, low_half(read(rdram, background_scroll_y)));
    write(rdram, cutscene_bg_x, low_half(read(rdram, background_scroll_x)));
    write(rdram, cutscene_bg_param, low_half(read(rdram, bg_param)));
    write(rdram, cutscene_tilt, read(rdram, tilt));
}
