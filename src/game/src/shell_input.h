#pragma once
// The input state the main thread's event filter keeps and the game-thread
// reads turn into values: key array, open controllers with their motion
// sensors, mouse and gyro sums, and the rumble ramp.

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_keyboard.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "gyro_fusion/motion_fusion.h"

namespace morvex {

struct ControllerState {
    // Null for an entry made by a sensor event of an instance not added yet.
    SDL_GameController* controller = nullptr;
    // Latest accelerometer sample, g.
    gyro_fusion::Vec3 accelerometer;
    gyro_fusion::MotionFusion motion;
    // SDL event time (ms) of the previous gyro sample; the first sample only
    // starts the clock, as there is no interval to measure yet.
    uint32_t previous_sensor_time = 0;
    bool has_sensor_time = false;
};

struct MotionPair {
    float x = 0.0f;
    float y = 0.0f;
};

struct ShellInput {
    // Written by poll_inputs and read by the key readers, both on the game
    // thread that reads the pad. SDL's own array, updated by the main thread's
    // pump byte by byte.
    const uint8_t* keyboard_state = nullptr;
    SDL_Keymod modifier_state = KMOD_NONE;
    int key_count = 0;

    // Guards open_controllers and controller_states: the main thread's filter
    // adds, removes and feeds sensors; game-thread reads and the VI thread's
    // rumble walk open_controllers.
    std::mutex controllers_mutex;
    std::vector<SDL_GameController*> open_controllers;
    std::unordered_map<int32_t, ControllerState> controller_states;

    // Guards the four pairs: the filter adds to the pending sums (main
    // thread), poll_inputs moves them into the polled pairs (game thread),
    // the aiming readers copy the polled pairs.
    std::mutex motion_mutex;
    MotionPair gyro_delta;
    MotionPair mouse_delta;
    MotionPair pending_gyro_delta;
    MotionPair pending_mouse_delta;

    // Set by the game's patch code while the right stick drives the camera;
    // read by the binding reads (game thread).
    std::atomic<bool> right_analog_suppressed{false};

    // Rumble ramp, VI thread only.
    float rumble_level = 0.0f;
    // Written by the game's rumble requests (game thread), read each VI.
    std::atomic<bool> rumble_on{false};
};

// The one record; lives until the process ends (never destroyed, as the VI and
// game threads may still read it while static objects are torn down).
ShellInput& shell_input();

} // namespace morvex
