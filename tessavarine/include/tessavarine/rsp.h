#pragma once
// How the runtime runs RSP tasks that are not graphics tasks: through a record
// installed at start-up that loads the task and calls its microcode.

#include <cstdint>

#include "tessavarine/ultra_types.h"

namespace tessavarine::rsp {

struct callbacks_t {
    using init_t = void();
    using run_task_t = bool(uint8_t* rdram, const OSTask* task);
    init_t* init = nullptr;         // fills the RSP's lookup tables
    run_task_t* run_task = nullptr; // true when the task ran to its end
};

void set_callbacks(const callbacks_t& callbacks);
// Once, on the Gfx Thread, after the renderer context came up.
void init();
// On the SP Task Thread; false (also without a record) is fatal for the caller.
bool run_task(uint8_t* rdram, const OSTask* task);

} // namespace tessavarine::rsp
