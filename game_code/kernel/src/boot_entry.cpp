// The game's first code: clear the uninitialised data, set the boot stack and
// go on to boot_main.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"

using namespace quellmar;
using namespace quellmar::kernel;

extern "C" void morvex_entrypoint(uint8_t* rdram, morvex_context* ctx) {
    // Two words per pass, the first pair before the count is tested.
    uint32_t t0 = bss_start.address;
    uint32_t t1 = bss_start.size - 8;
    write_u32(rdram, t0, 0);
    write_u32(rdram, t0 + 4, 0);
    while (t1 != 0) {
        t0 += 8;
        t1 -= 8;
        write_u32(rdram, t0, 0);
        write_u32(rdram, t0 + 4, 0);
    }
    t0 += 8;
    ctx->r8 = morvex::sign_extend_32(t0);
    ctx->r9 = 0;
    ctx->r10 = morvex::sign_extend_32(address_of::boot_main);
    ctx->r29 = morvex::sign_extend_32(boot_stack_top.address);
    call_function(rdram, ctx, address_of::boot_main);
}

// Stores a0 into its argument slot and spends a1 empty loop passes; the passes
// only cost time, so none is made here.
extern "C" void func_80000710(uint8_t* rdram, morvex_context* ctx) {
    write_u32(rdram, stack_pointer(ctx), a0(ctx));
    return_u32(ctx, a1(ctx));
}
