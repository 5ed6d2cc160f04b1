#include "N64Morvex/traps.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "morvex_abi/stop.h"

namespace N64Morvex {
namespace {

// Stack kept free below the deepest translated frame, for the host routines
// translated code calls (a mod's host exports among them, whose frames are
// larger under the sanitizers) and for the stop itself.
constexpr uintptr_t host_stack_reserve = 256 * 1024;
constexpr uintptr_t unmeasured = UINTPTR_MAX;

// Per thread; constant-initialised, so generated code reads it directly.
constinit thread_local uintptr_t host_stack_limit = unmeasured;

// The calling thread's limit: 0 (no check) when its stack cannot be measured
// or is too small to keep the reserve.
uintptr_t measure_host_stack() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return 0;
    }
    void* low = nullptr;
    size_t size = 0;
    int status = pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    if (status != 0 || size <= 2 * host_stack_reserve) {
        return 0;
    }
    return reinterpret_cast<uintptr_t>(low) + host_stack_reserve;
}

} // namespace

void ran_off_end(const char* function, uint32_t vram) {
    morvex::stop_with_line(stdout, EXIT_FAILURE, "Ran off the end of %s at original vram 0x%08X\n", function, vram);
}

void check_host_stack(const char* function) {
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here >= host_stack_limit) {
        return;
    }
    if (host_stack_limit == unmeasured) {
        host_stack_limit = measure_host_stack();
        if (here >= host_stack_limit) {
            return;
        }
    }
    morvex::stop_with_line(stdout, EXIT_FAILURE, "Calls nested too deep for the host stack on entering %s\n", function);
}

const uintptr_t* host_stack_limit_cell() { return &host_stack_limit; }

} // namespace N64Morvex
