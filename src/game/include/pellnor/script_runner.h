#pragma once
// Plays an automation script back, one step at a time, driven by VIs: each
// step shapes controller 0's input for its number of VIs (in place of the
// real pad), takes a screenshot, pushes key and mouse events, taps START
// until the game reaches a mode, or quits. Once the last step is done the real
// pad is read again.

#include <SDL2/SDL_events.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "pellnor/harness_script.h"

namespace quellmar::debug {

// What the steps reach of the program.
struct RunnerServices {
    bool (*game_started)() = nullptr;
    // The game's running mode, -1 while it is not known.
    int (*running_mode)() = nullptr;
    bool (*capture_window)(const std::string& path) = nullptr;
    void (*quit)() = nullptr;
    // SDL_PushEvent's result.
    int (*push_event)(SDL_Event& event) = nullptr;
    // The window's SDL id, 0 before it exists.
    uint32_t (*window_id)() = nullptr;
};

class ScriptRunner {
public:
    // With autostart the steps wait until a game has started; without it they
    // start with the first VI.
    ScriptRunner(std::vector<Step> steps, bool autostart, std::string shots_folder, const RunnerServices& services);

    bool loaded() const { return !steps.empty(); }

    // VI Thread, every VI: counts it, logs mode changes, runs the step machine.
    void on_vi();
    // The game thread reading controllers: for controller 0, while steps
    // remain, the injected buttons and stick (true); otherwise false.
    bool injected_input(int controller, uint16_t* buttons, float* x, float* y);

private:
    struct Pad {
        uint16_t buttons = 0;
        float x = 0.0f;
        float y = 0.0f;
    };

    // These run under runner_mutex.
    void start_step(const Step& step, uint64_t vi);
    void next_step();
    void push_key(const Step& step) const;
    void push_mouse(const Step& step) const;

    // Fixed at construction.
    const std::vector<Step> steps;
    const bool autostart;
    const std::string shots_folder;
    const RunnerServices services;

    // Shared by the VI Thread (writes) and the game thread (reads the pad).
    std::mutex runner_mutex;
    size_t index = 0;       // guarded by runner_mutex; only moves forward
    bool started = false;   // guarded by runner_mutex
    uint32_t remaining = 0; // guarded by runner_mutex
    Pad pad;                // guarded by runner_mutex

    // VI Thread only.
    std::atomic<uint64_t> vi_counter{0};
    int last_logged_mode = -2;
};

} // namespace quellmar::debug
