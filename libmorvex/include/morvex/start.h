#pragma once
// The runtime's entry point: the shell hands over its callback records, the
// runtime opens the window, reserves RDRAM, starts the "Game Start Thread" and
// turns the calling thread into the main thread until the program quits.

#include <cstdint>
#include <string>

#include "morvex/rsp_microcode.h"
#include "morvex/version.h"
#include "tessavarine/audio.h"
#include "tessavarine/error_handling.h"
#include "tessavarine/events.h"
#include "tessavarine/input.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/renderer_context.h"
#include "tessavarine/rsp.h"
#include "tessavarine/threads.h"

namespace tessavarine {

struct gfx_callbacks_t {
    using gfx_data_t = void*;
    using create_gfx_t = gfx_data_t();
    using create_window_t = renderer::WindowHandle(gfx_data_t graphics_context);
    using update_gfx_t = void(gfx_data_t graphics_context);
    create_gfx_t* create_gfx = nullptr;
    create_window_t* create_window = nullptr;
    update_gfx_t* update_gfx = nullptr; // main thread, every millisecond
};

// Copies each record into the runtime, in the order rsp, renderer, audio,
// input, events, error handling, threads, then the thread entry. The rsp and
// thread entry records are the runtime library's own.
void set_callbacks(const renderer::callbacks_t& renderer, const audio_callbacks_t& audio,
                   const input::callbacks_t& input, const events::callbacks_t& events,
                   const error_handling::callbacks_t& error_handling, const threads::callbacks_t& threads);

// On the "Game Start Thread": the event threads, the Timer Thread, audio and
// the thread cleaner.
void preinit(uint8_t* rdram, renderer::WindowHandle window);

} // namespace tessavarine

namespace morvex {

struct Configuration {
    Version project_version;
    // Both null: the runtime creates the window through gfx_callbacks.
    tessavarine::renderer::WindowHandle window_handle;
    rsp::callbacks_t rsp_callbacks;
    tessavarine::renderer::callbacks_t renderer_callbacks;
    tessavarine::audio_callbacks_t audio_callbacks;
    tessavarine::input::callbacks_t input_callbacks;
    tessavarine::gfx_callbacks_t gfx_callbacks;
    tessavarine::events::callbacks_t events_callbacks;
    tessavarine::error_handling::callbacks_t error_handling_callbacks;
    tessavarine::threads::callbacks_t threads_callbacks;
    tessavarine::MessageQueueControl message_queue_control;
};

// Returns after shutdown, or at once (false) when RDRAM cannot be reserved.
bool start(const Configuration& configuration);

// Asks for a game (any thread). Only the first request counts: a game that is
// starting or running, or a program that is quitting, ignores it.
void start_game(const std::u8string& game_id);

} // namespace morvex
