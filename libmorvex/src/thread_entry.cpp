#include "morvex/thread_entry.h"

#include <cstring>

#include "morvex/game_registry.h"
#include "morvex/overlays.h"

extern "C" void run_thread_function(uint8_t* rdram, uint64_t entry, uint64_t sp, uint64_t arg) {
    morvex_context ctx;
    std::memset(&ctx, 0, sizeof(ctx));
    ctx.r29 = sp;
    ctx.r4 = arg;
    ctx.f_odd = &ctx.f0.u32h;

    // Game threads exist only once a game was started, so the current game is
    // known; a thread layer driven without one (its own tests) has no hook to run.
    const morvex::GameEntry* game = morvex::current_game_entry();
    if (game != nullptr && game->thread_create_callback != nullptr) {
        game->thread_create_callback(rdram, &ctx);
    }
    morvex_func_t* func = get_function(static_cast<int32_t>(entry));
    func(rdram, &ctx);
}
