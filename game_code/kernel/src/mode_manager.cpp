// game_mode_manager: the game thread's endless sequence of modes.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_modes/functions.h"
#include "kernel_flags.h"
#include "tessavarine/sdk_entry_points.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

constexpr uint16_t first_mode = 33;
constexpr uint32_t entry_worker_priority = 0x1100;

} // namespace

// Runs for ever on the game thread. The first mode is set up once; then each pass runs the current
// mode's runner and, after the runner returns, sets up the mode it stored.
extern "C" void game_mode_manager(uint8_t* rdram, morvex_context* ctx) {
    write(rdram, current_mode, first_mode);
    call_game(rdram, ctx, initialize_game_mode, first_mode);
    call_game(rdram, ctx, initialize_battle_globals);
    for (;;) {
        const uint16_t mode = read(rdram, current_mode);
        // The runner overwrites current_mode with the next mode, so running_mode keeps the mode
        // that is about to run until it moves into previous_mode after the runner returns.
        write(rdram, running_mode, mode);
        call_game(rdram, ctx, create_worker, address_of::enter_black_screen, entry_worker_priority);
        // The runner stores the next mode before it returns.
        call_function(rdram, ctx, read(rdram, mode_table.address + mode * mode_entry::size, mode_entry::runner));
        // The video output is blanked between modes unless the finished mode set flag_keep_screen
        // in mode_flags.
        if ((read(rdram, mode_flags) & flag_keep_screen) == 0) {
            call_game(rdram, ctx, osViBlack_morvex, 1);
        }
        call_game(rdram, ctx, sync_scheduler_tasks);
        call_game(rdram, ctx, sched_wait_vretrace, 0);
        write(rdram, previous_mode, read(rdram, running_mode));
        // Setup reads current_mode after the runner, so the next mode's table entry supplies its
        // clear colour and fog.
        call_game(rdram, ctx, reset_game_mode_systems, read(rdram, current_mode));
    }
}
