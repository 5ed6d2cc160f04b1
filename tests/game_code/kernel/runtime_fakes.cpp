/*
 * Gives the game thread's mode manager and audio frame entry points bodies that a test can swap,
 * and registers the boot threads by address with the overlay table. Each body is a function-local
 * static std::function replaced through its setter, and the extern "C" functions forward each call
 * to the body currently set.
 */
#include "runtime_fakes.h"

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "morvex/overlays.h"

namespace quellmar::test {
namespace {

GuestBody& mode_manager_body() {
    static GuestBody body;
    return body;
}
GuestBody& audio_frame_body() {
    static GuestBody body;
    return body;
}

} // namespace

void set_mode_manager_body(GuestBody body) { mode_manager_body() = std::move(body); }
void set_audio_frame_body(GuestBody body) { audio_frame_body() = std::move(body); }

void register_boot_functions() {
    using namespace quellmar::kernel;
    morvex::overlays::add_loaded_function(static_cast<int32_t>(address_of::boot_main), boot_main);
    morvex::overlays::add_loaded_function(static_cast<int32_t>(address_of::idle_thread), idle_thread);
    morvex::overlays::add_loaded_function(static_cast<int32_t>(address_of::game_thread), game_thread);
    morvex::overlays::add_loaded_function(static_cast<int32_t>(address_of::sched_run), sched_run);
}

} // namespace quellmar::test

extern "C" void game_mode_manager(uint8_t* rdram, morvex_context* ctx) {
    quellmar::test::mode_manager_body()(rdram, ctx);
}

extern "C" void func_80021338(uint8_t* rdram, morvex_context* ctx) {
    // An empty body returns 0 through the context rather than calling an empty std::function,
    // which would throw.
    if (quellmar::test::audio_frame_body()) {
        quellmar::test::audio_frame_body()(rdram, ctx);
    } else {
        quellmar::return_u32(ctx, 0);
    }
}
