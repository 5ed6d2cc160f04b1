// Post-render hooks: up to 20 functions the frame driver calls once per frame
// after the previous frame's tasks are done, each until it returns 0.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"

using namespace quellmar;
using namespace quellmar::kernel;

// reset_post_render_hooks: every slot free (the arguments stay).
extern "C" void reset_post_render_hooks(uint8_t* rdram, morvex_context*) {
    for (uint32_t i = 0; i < hook_functions.count; i++) {
        write(rdram, hook_functions[i], 0);
    }
}

// set_post_render_hook (function, argument): the first free slot; nothing
// when all are in use.
extern "C" void set_post_render_hook(uint8_t* rdram, morvex_context* ctx) {
    for (uint32_t i = 0; i < hook_functions.count; i++) {
        if (read(rdram, hook_functions[i]) == 0) {
            write(rdram, hook_functions[i], a0(ctx));
            write(rdram, hook_arguments[i], a1(ctx));
            return;
        }
    }
}
