#include "controller_devices.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "shell_input.h"

namespace morvex {
namespace {

constexpr float standard_gravity = 9.80665f; // m/s² per g
constexpr float degrees_per_radian = 57.29578f;
constexpr float seconds_per_ms = 0.001f;
// How much of a turn about the pad's own axes counts as a turn about the
// vertical: leaning the pad a little off upright should not slow the aim.
constexpr float yaw_relax_factor = 1.41f;

gyro_fusion::Vec3 sample_of(const SDL_ControllerSensorEvent& event, float scale) {
    return gyro_fusion::Vec3{event.data[0], event.data[1], event.data[2]} * scale;
}

// Pitch about the pad's x axis, and yaw about the vertical whichever way the
// pad is held ("player space"), from the calibrated rates and gravity.
MotionPair player_space_rates(const gyro_fusion::MotionFusion& motion) {
    gyro_fusion::Vec3 gyro = motion.calibrated_gyro();
    gyro_fusion::Vec3 gravity = motion.gravity();
    float along_gravity = gravity.y * gyro.y + gravity.z * gyro.z;
    float yaw = std::min(std::fabs(along_gravity) * yaw_relax_factor, std::sqrt(gyro.y * gyro.y + gyro.z * gyro.z));
    return MotionPair{gyro.x, along_gravity > 0.0f ? -yaw : yaw};
}

} // namespace

void add_controller(int device_index) {
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    std::printf("Controller added: %d\n", device_index);
    if (controller == nullptr) {
        return;
    }
    SDL_JoystickID instance_id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    std::printf("  Instance ID: %d\n", instance_id);
    {
        ShellInput& input = shell_input();
        std::lock_guard lock(input.controllers_mutex);
        ControllerState& state = input.controller_states[instance_id];
        if (state.controller == controller) {
            // Announced twice: SDL counted a second open, the table holds one.
            SDL_GameControllerClose(controller);
        }
        state.controller = controller;
    }
    if (SDL_GameControllerHasSensor(controller, SDL_SENSOR_GYRO) &&
        SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL)) {
        SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_GYRO, SDL_TRUE);
        SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_TRUE);
    }
}

void remove_controller(int32_t instance_id) {
    std::printf("Controller removed: %d\n", instance_id);
    SDL_GameController* controller = nullptr;
    {
        ShellInput& input = shell_input();
        std::lock_guard lock(input.controllers_mutex);
        auto found = input.controller_states.find(instance_id);
        if (found == input.controller_states.end()) {
            return;
        }
        controller = found->second.controller;
        input.controller_states.erase(found);
        // Readers walk the last poll's list: take the handle out before it is closed.
        std::erase(input.open_controllers, controller);
    }
    if (controller != nullptr) {
        SDL_GameControllerClose(controller);
    }
}

void process_sensor_update(const SDL_ControllerSensorEvent& event) {
    ShellInput& input = shell_input();
    MotionPair rates;
    {
        std::lock_guard lock(input.controllers_mutex);
        ControllerState& state = input.controller_states[event.which];
        if (event.sensor == SDL_SENSOR_ACCEL) {
            state.accelerometer = sample_of(event, 1.0f / standard_gravity);
            return;
        }
        if (event.sensor != SDL_SENSOR_GYRO) {
            return;
        }
        uint32_t previous = state.previous_sensor_time;
        bool first = !state.has_sensor_time;
        state.previous_sensor_time = event.timestamp;
        state.has_sensor_time = true;
        if (first) {
            return; // no interval to measure yet
        }
        float seconds = static_cast<float>(event.timestamp - previous) * seconds_per_ms;
        state.motion.process(sample_of(event, degrees_per_radian), state.accelerometer, seconds);
        rates = player_space_rates(state.motion);
    }
    std::lock_guard lock(input.motion_mutex);
    input.pending_gyro_delta.x += rates.x;
    input.pending_gyro_delta.y += rates.y;
}

} // namespace morvex
