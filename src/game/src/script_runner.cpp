/*
 * Plays a scripted list of steps against the game, one VI at a time. on_vi advances the current
 * step and sets the pad state, which injected_input hands to controller 0 while steps remain.
 * Steps hold buttons or a stick position, wait, tap START until a game mode is reached, save
 * window screenshots, quit, or push synthetic SDL keyboard and mouse events. runner_mutex guards
 * the step index, the remaining count and the pad, which the two calls share.
 */
#include "pellnor/script_runner.h"

#include <SDL2/SDL.h>

#include <cstdio>

namespace quellmar::debug {
namespace {

// The game's battle modes, which start_until_battle waits for.
constexpr int first_battle_mode = 6;
constexpr int last_battle_mode = 16;
// START is tapped for 5 VIs out of every 60.
constexpr uint32_t tap_period = 60;
constexpr uint32_t tap_length = 5;

using vi_number = unsigned long long;

// A value of -1 waits for any battle mode from 6 to 16; any other value waits for exactly that
// mode, and a running mode of -1 never matches it.
bool start_until_met(const Step& step, int mode) {
    if (step.value == -1) return mode >= first_battle_mode && mode <= last_battle_mode;
    return mode != -1 && mode == step.value;
}

} // namespace

ScriptRunner::ScriptRunner(std::vector<Step> steps, bool autostart, std::string shots_folder,
                           const RunnerServices& services)
    : steps(std::move(steps)), autostart(autostart), shots_folder(std::move(shots_folder)), services(services) {}

void ScriptRunner::on_vi() {
    // The counter advances on every VI, even with no steps or before the game has started, so
    // logged VI numbers count from the first call.
    const uint64_t vi = vi_counter.fetch_add(1, std::memory_order_relaxed) + 1;
    if (steps.empty()) return;
    const int mode = services.running_mode();
    if (mode != last_logged_mode) {
        std::fprintf(stderr, "[debug] vi %llu: game mode %d\n", static_cast<vi_number>(vi), mode);
        last_logged_mode = mode;
    }
    // With autostart set, no step runs until the game reports that it has started.
    if (autostart && !services.game_started()) return;

    std::lock_guard lock(runner_mutex);
    // Steps that take no frames (shots, keys, zero-length holds) finish in this pass and the loop
    // goes straight on to the next step; it returns as soon as a step still needs frames.
    while (index < steps.size()) {
        const Step& step = steps[index];
        if (!started) {
            start_step(step, vi);
            if (step.kind == StepKind::Hold) {
                if (step.frames != 0) {
                    // The starting VI already counts, so a hold of 3 frames sets remaining to 2
                    // and keeps the buttons down for this VI and the next two.
                    remaining = step.frames - 1;
                    return;
                }
                next_step();
                continue;
            }
        }
        if (step.kind == StepKind::StartUntil) {
            const int current = services.running_mode();
            // remaining doubles as a time limit. With frames 120, START is down while remaining is
            // 120, 64 to 60 and 4 to 1, and the step ends once remaining reaches 0, even if the
            // mode never came.
            if (!start_until_met(step, current) && remaining != 0) {
                pad.buttons = remaining % tap_period < tap_length ? start_button : 0;
                remaining--;
                return;
            }
            // The same message is printed whether the mode was reached or the frame budget ran
            // out.
            std::fprintf(stderr, "[debug] vi %llu: start_until_battle done, mode %d\n", static_cast<vi_number>(vi),
                         current);
            next_step();
            continue;
        }
        // For the other step kinds the starting VI also counts: frames of 3 keep the step for that
        // VI and two more, and the next step begins in the fourth.
        if (remaining != 0) {
            remaining--;
            return;
        }
        next_step();
    }
}

// Resets the pad for every step, so any step that is not a hold or stick has no buttons down and
// the stick centred.
void ScriptRunner::start_step(const Step& step, uint64_t vi) {
    started = true;
    remaining = step.frames;
    pad = Pad{};
    switch (step.kind) {
    // The step's value is used as the button mask, cut to 16 bits.
    case StepKind::Hold: pad.buttons = static_cast<uint16_t>(step.value); break;
    case StepKind::Stick:
        pad.x = step.x;
        pad.y = step.y;
        break;
    case StepKind::Shot: {
        // The shot name is joined to the folder as given, with .png appended; a failed capture is
        // only logged, and the script carries on.
        const std::string path = shots_folder + "/" + step.text + ".png";
        const bool saved = services.capture_window(path);
        std::fprintf(stderr, "[debug] vi %llu: shot %s %s\n", static_cast<vi_number>(vi), path.c_str(),
                     saved ? "saved" : "FAILED");
        break;
    }
    case StepKind::Quit:
        std::fprintf(stderr, "[debug] vi %llu: quit\n", static_cast<vi_number>(vi));
        services.quit();
        break;
    case StepKind::Key: push_key(step); break;
    case StepKind::MouseMove:
    case StepKind::Click:
    case StepKind::Wheel: push_mouse(step); break;
    case StepKind::Wait:
    case StepKind::StartUntil: break;
    }
}

// Clears the pad so nothing from the finished step carries over, and marks the next step as not
// yet started.
void ScriptRunner::next_step() {
    index++;
    started = false;
    pad = Pad{};
}

// Pushes a press and then a release, so a key step is a single tap. Each push is logged with the
// window id, the push result and whether an SDL event filter is installed.
void ScriptRunner::push_key(const Step& step) const {
    const SDL_Scancode scancode = SDL_GetScancodeFromName(step.text.c_str());
    // An unknown key name is only logged; the step still counts as done.
    if (scancode == SDL_SCANCODE_UNKNOWN) {
        std::fprintf(stderr, "[debug] unknown key '%s'\n", step.text.c_str());
        return;
    }
    for (const bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = services.window_id();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        const int pushed = services.push_event(event);
        SDL_EventFilter filter = nullptr;
        void* user_data = nullptr;
        const bool filtered = SDL_GetEventFilter(&filter, &user_data) == SDL_TRUE;
        std::fprintf(stderr, "[debug] key %s %s: window id %u, pushed %d, event filter %s\n", step.text.c_str(),
                     down ? "down" : "up", event.key.windowID, pushed, filtered ? "installed" : "none");
    }
}

// Every mouse step first moves the pointer to its place.
void ScriptRunner::push_mouse(const Step& step) const {
    const uint32_t window_id = services.window_id();
    const auto x = static_cast<Sint32>(step.x);
    const auto y = static_cast<Sint32>(step.y);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = window_id;
    motion.motion.x = x;
    motion.motion.y = y;
    services.push_event(motion);
    if (step.kind == StepKind::Click) {
        const auto button = static_cast<Uint8>(step.value & 0xFF);
        // A click whose button value has 0 in its low byte only moves the pointer.
        if (button == 0) return;
        for (const bool down : {true, false}) {
            SDL_Event click{};
            click.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            click.button.windowID = window_id;
            click.button.button = button;
            click.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            click.button.clicks = 1;
            click.button.x = x;
            click.button.y = y;
            services.push_event(click);
        }
    } else if (step.kind == StepKind::Wheel) {
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.windowID = window_id;
        // The step's value becomes both the whole and the precise vertical scroll; there is no
        // horizontal scroll.
        wheel.wheel.y = step.value;
        wheel.wheel.preciseY = static_cast<float>(step.value);
        wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        services.push_event(wheel);
    }
}

// Only controller 0 is driven. It returns false and leaves the outputs untouched when there are no
// steps or all of them have run; otherwise it gives the pad set by the latest on_vi.
bool ScriptRunner::injected_input(int controller, uint16_t* buttons, float* x, float* y) {
    if (controller != 0 || steps.empty()) return false;
    std::lock_guard lock(runner_mutex);
    if (index >= steps.size()) return false;
    *buttons = pad.buttons;
    *x = pad.x;
    *y = pad.y;
    return true;
}

} // namespace quellmar::debug
