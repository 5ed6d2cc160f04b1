/*
 * Keeps one shared KernelFakes record and defines extern "C" functions with the guest calling
 * signature that log each call into it as text such as create_worker(80002744,1000). Some of them
 * also return a value held in the record or pass control to a hook a test has set.
 */
#include "kernel_fakes.h"

#include <cstdio>

#include "game_common/call.h"

namespace quellmar::test {

KernelFakes& kernel_fakes() {
    // Built on first use and shared by every test, so tests call clear() to start from an empty
    // log.
    static KernelFakes fakes;
    return fakes;
}

std::vector<std::string> KernelFakes::calls_of(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
        // rfind from position 0 can only match at the start, which makes this a prefix test.
        if (call.rfind(prefix, 0) == 0) found.push_back(call);
    }
    return found;
}

namespace {

void record(const char* name, std::initializer_list<uint32_t> args = {}) {
    std::string text = name;
    text += "(";
    bool first = true;
    for (uint32_t arg : args) {
        char buffer[16];
        // Arguments appear in upper-case hex without leading zeros or 0x, separated by commas; 16
        // bytes hold a comma, eight digits and the terminator.
        std::snprintf(buffer, sizeof(buffer), "%s%X", first ? "" : ",", arg);
        text += buffer;
        first = false;
    }
    kernel_fakes().calls.push_back(text + ")");
}

} // namespace
} // namespace quellmar::test

using quellmar::a0;
using quellmar::a1;
using quellmar::a2;
using quellmar::test::kernel_fakes;
using quellmar::test::record;

// Each function made this way logs only its name, so its entry always reads name().
#define QUELLMAR_FAKE(name)                                                                                            \
    extern "C" void name(uint8_t*, morvex_context*) { record(#name); }

QUELLMAR_FAKE(func_80025E6C)
QUELLMAR_FAKE(func_80012490)
QUELLMAR_FAKE(func_80026250)
QUELLMAR_FAKE(func_8002AC10)
QUELLMAR_FAKE(audio_init)
QUELLMAR_FAKE(audio_reset)
QUELLMAR_FAKE(func_80023200)
QUELLMAR_FAKE(initialize_battle_globals)
QUELLMAR_FAKE(gfx_init_frame)
QUELLMAR_FAKE(reset_post_render_hooks)
QUELLMAR_FAKE(reset_lights)
QUELLMAR_FAKE(reset_scrollable_textures)

extern "C" void func_80025EDC(uint8_t*, morvex_context* ctx) { record("func_80025EDC", {a0(ctx), a1(ctx)}); }
extern "C" void func_8002A8C0(uint8_t*, morvex_context* ctx) { record("func_8002A8C0", {a0(ctx), a1(ctx), a2(ctx)}); }
extern "C" void camera_create(uint8_t*, morvex_context* ctx) {
    record("camera_create");
    quellmar::return_u32(ctx, kernel_fakes().camera);
}
extern "C" void func_80021338(uint8_t*, morvex_context* ctx) {
    record("func_80021338");
    quellmar::return_u32(ctx, kernel_fakes().audio_frame_result);
}
extern "C" void render_frame(uint8_t* rdram, morvex_context* ctx) {
    record("render_frame");
    // The call is logged before the hook runs, so anything the hook logs comes after it.
    if (kernel_fakes().on_render_frame) kernel_fakes().on_render_frame(rdram, ctx);
}
extern "C" void handle_start_button_press(uint8_t* rdram, morvex_context* ctx) {
    record("handle_start_button_press", {a0(ctx)});
    if (kernel_fakes().on_start_button) kernel_fakes().on_start_button(rdram, ctx);
}
extern "C" void create_worker(uint8_t* rdram, morvex_context* ctx) {
    record("create_worker", {a0(ctx), a1(ctx)});
    if (kernel_fakes().on_create_worker) kernel_fakes().on_create_worker(rdram, ctx);
}
