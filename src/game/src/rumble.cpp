#include "pellnor/rumble.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "pellnor/settings_store.h"
#include "shell_input.h"

namespace morvex {
namespace {

// Each VI renews the command, so the duration only has to bridge the gaps.
constexpr uint32_t rumble_duration_ms = 1000000;

float next_level(float level, bool on) {
    return on ? std::min(level + 0.17f, 1.0f) : std::max(level * 0.92f - 0.01f, 0.0f);
}

// The store keeps any strength the file held; beyond 100 % the motor value
// would no longer fit its 16 bits.
uint16_t motor_amplitude(float level, int strength_percent) {
    float eased = level * level * (3.0f - 2.0f * level);
    int full_scale = std::clamp(strength_percent, 0, 100) * 65535 / 100;
    return static_cast<uint16_t>(eased * static_cast<float>(full_scale));
}

} // namespace

void set_rumble(int controller, bool on) {
    if (controller == 0) {
        shell_input().rumble_on.store(on);
    }
}

void update_rumble() {
    ShellInput& input = shell_input();
    input.rumble_level = next_level(input.rumble_level, input.rumble_on.load());
    uint16_t amplitude = motor_amplitude(input.rumble_level, get_rumble_strength());
    std::lock_guard lock(input.controllers_mutex);
    for (SDL_GameController* controller : input.open_controllers) {
        SDL_GameControllerRumble(controller, 0, amplitude, rumble_duration_ms);
    }
}

tessavarine::input::connected_device_info_t get_connected_device_info(int controller) {
    using tessavarine::input::Device;
    using tessavarine::input::Pak;
    if (controller == 0) {
        return {Device::N64Controller, Pak::RumblePak};
    }
    return {Device::None, Pak::None};
}

} // namespace morvex
