#pragma once
// The UI state: the one object tying the toolkit to the rest of the program.
// It owns the toolkit context "main" in which every UI document lives, the two
// document menus, the list of shown contexts and the input bookkeeping that
// decides whether the mouse or the keyboard/controller drives the UI. It is
// reached through the render hooks (ui_render_hooks.h): built on the Gfx Thread,
// used every frame on the renderer's present thread.
//
// ui_state_mutex (recursive) guards the state and every toolkit call made from
// outside the frame; it is taken before any context's own lock. The draw hook
// holds it from its first input event to the end of render, so whatever else
// changes toolkit elements (menus on other threads, mod exports and mod
// callbacks on game threads) does so under it, between frames. It is held only
// for one such change at a time, never across a game thread's waits.
#include "morvexui/ui_context.h"
#include "morvexui/ui_handles.h"
#include "morvexui/ui_state_mutex.h"

#include <SDL2/SDL_events.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morvexui {

UiStateMutex& ui_state_mutex();

// Runs work under ui_state_mutex with the calling thread's open context closed
// for the duration (the UI-state lock comes before any context's). Other
// threads change menu state and data models this way.
template <typename F>
void with_ui_state_closed_context(F&& work) {
    const ContextId previous = try_close_current_context();
    {
        std::lock_guard lock(ui_state_mutex());
        work();
    }
    if (previous != no_context) previous.open();
}

// Runs work under ui_state_mutex with the calling thread's open context still
// open when work starts: the context is closed while the UI-state lock is taken,
// then reopened under it, keeping the lock order. Another thread may open the
// context in between, so work resolves its handles itself, after the reopen.
template <typename F>
void with_ui_state_open_context(F&& work) {
    const ContextId open = try_close_current_context();
    std::lock_guard lock(ui_state_mutex());
    if (open != no_context) open.open();
    work();
}

// Copies an event into the UI event queue (any thread, never blocks); dropped
// while there is no UI state to take it.
void queue_event(const SDL_Event& event);
// The frame loop's end of the queue.
bool try_deque_event(SDL_Event& event);

// Prints "[ERROR] <text>" on standard output and shows a blocking message box
// titled with the program title. Off the main thread the box is handed to the
// main thread and this returns at once.
void message_box(const char* text);
// The same for a fatal error: off the main thread it waits until the main
// thread has shown the box, since the process ends right after.
void fatal_message_box(const char* text);

// From any thread: closes the calling thread's open context, shows (hides) the
// context under the UI-state lock, then reopens the closed context.
void show_context(ContextId context, std::string_view unused = "");
void hide_context(ContextId context);
void hide_all_contexts();
bool is_any_context_shown();
bool is_context_shown(ContextId context);
// As of the last show, hide or frame (never waits for a frame in progress);
// any thread.
bool is_context_capturing_input();
bool is_context_capturing_mouse();
// Makes the mouse the primary input at once (the quit prompt opens from a close request).
void activate_mouse();
bool get_cont_active();
void set_cont_active(bool active);
// The window's size in pixels (0 by 0 without a window).
void get_window_size(int& width, int& height);

// Hands an image to the render interface under a name (any thread).
void queue_image_from_bytes_file(const std::string& name, const std::vector<char>& bytes);
void queue_image_from_bytes_rgba32(const std::string& name, const std::vector<char>& bytes, uint32_t width,
                                   uint32_t height);
// Releases every toolkit texture loaded from the name (any thread, game threads too).
void release_image(const std::string& name);

} // namespace morvexui
