#include "tessavarine/rsp.h"

namespace tessavarine::rsp {
namespace {

// Written once at start-up, before the event threads exist.
callbacks_t rsp_callbacks{};

} // namespace

void set_callbacks(const callbacks_t& callbacks) { rsp_callbacks = callbacks; }

void init() {
    if (rsp_callbacks.init != nullptr) {
        rsp_callbacks.init();
    }
}

bool run_task(uint8_t* rdram, const OSTask* task) {
    return rsp_callbacks.run_task != nullptr && rsp_callbacks.run_task(rdram, task);
}

} // namespace tessavarine::rsp
