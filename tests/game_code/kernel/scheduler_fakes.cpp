// Stand-ins for the scheduler's game-thread side, so the mode manager and the
// main loop run on the test's thread without the runtime's threads.

#include "game_common/call.h"
#include "kernel_fakes.h"

extern "C" void sync_scheduler_tasks(uint8_t*, morvex_context*) {
    quellmar::test::kernel_fakes().calls.push_back("sync_scheduler_tasks()");
}
extern "C" void sched_wait_vretrace(uint8_t*, morvex_context* ctx) {
    quellmar::test::kernel_fakes().calls.push_back("sched_wait_vretrace(" + std::to_string(quellmar::a0(ctx)) + ")");
}
