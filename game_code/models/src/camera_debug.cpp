// The debug camera, which nothing in the game installs: a fixed pose, moved
// ten units a press with the first controller, and a control that puts an
// object at one of four fixed places.

#include <array>

#include "camera_support.h"
#include "game_common/call.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr int32_t debug_pose_value = 597;
constexpr int32_t press_step = 10;

enum class Moved { debug_value, target_y, eye_y, eye_z };

struct Press {
    uint16_t button;
    Moved what;
    int32_t sign;
};

// The first of these buttons newly pressed acts.
constexpr std::array<Press, 10> presses = {{
    {0x4, Moved::debug_value, -1},
    {0x10, Moved::target_y, -1},
    {0x40, Moved::target_y, 1},
    {0x80, Moved::eye_z, -1},
    {0x20, Moved::eye_z, 1},
    {0x1, Moved::debug_value, 1},
    {0x1000, Moved::eye_y, 1},
    {0x4000, Moved::eye_y, -1},
    {0x8, Moved::eye_z, 1},
    {0x2, Moved::eye_z, -1},
}};

void add(uint8_t* rdram, uint32_t address, int32_t amount) { write_s32(rdram, address, read_s32(rdram, address) + amount); }

} // namespace

// camera_debug_init(camera object): the debug pose and control.
extern "C" void camera_debug_init(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    write_vector(rdram, eye_address(object), {0, stage_floor_target_y, -2300});
    write(rdram, camera_target[1], stage_floor_target_y);
    write(rdram, debug_value, debug_pose_value);
    set_camera_mode(rdram, object, address_of::camera_debug_control);
}

// camera_debug_control(camera object): the fighters held still; the eye, the
// target's height or the debug value moved by the first controller.
extern "C" void camera_debug_control(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t eye = eye_address(a0(ctx));
    change_player_flags(rdram, player_frozen, 0);
    const uint16_t pressed = pressed_buttons(rdram, 0);
    for (const Press& press : presses) {
        if ((pressed & press.button) == 0) {
            continue;
        }
        const int32_t amount = press.sign * press_step;
        switch (press.what) {
        case Moved::debug_value: add(rdram, debug_value.address, amount); break;
        case Moved::target_y: add(rdram, camera_target[1].address, amount); break;
        case Moved::eye_y: add(rdram, eye + 4, amount); break;
        case Moved::eye_z: add(rdram, eye + 8, amount); break;
        }
        return;
    }
}

// camera_debug_light_control(object): a press of exactly one of four buttons
// puts the object at that button's place.
extern "C" void camera_debug_light_control(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t at = eye_address(a0(ctx));
    switch (pressed_buttons(rdram, 0)) {
    case 16: write_vector(rdram, at, {20, -2000, 20}); break;
    case 32: write_s32(rdram, at, 2000), write_s32(rdram, at + 8, 0); break;
    case 64: write_s32(rdram, at, 0), write_s32(rdram, at + 8, -2000); break;
    case 128: write_s32(rdram, at, -2000), write_s32(rdram, at + 8, 0); break;
    default: break;
    }
}
