#include <gtest/gtest.h>

#include <csignal>

#include "pellnor/debug_harness.h"

namespace quellmar::debug {
namespace {

// The pointer is read at run time, so the compiler cannot see the fault coming
// and drop the path that leads to it.
[[gnu::noinline]] void write_through_null() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

// The stack is printed, then the process ends by the signal it got, as it
// would have without the handler.
TEST(CrashBacktrace, AFatalSignalPrintsTheStackAndStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            install_crash_handler();
            write_through_null();
        },
        testing::KilledBySignal(SIGSEGV), "\\[debug\\] fatal signal, backtrace:\n(.*\\[0x[0-9a-f]+\\]\n)+");
    EXPECT_EXIT(
        {
            install_crash_handler();
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "\\[debug\\] fatal signal, backtrace:\n");
}

} // namespace
} // namespace quellmar::debug
