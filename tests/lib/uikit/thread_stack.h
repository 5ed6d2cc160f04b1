#pragma once
// Running a piece of a test on a thread with a stack of a chosen size, to show
// that the work needs no more stack than that: a walk over a deep tree that
// keeps its own list instead of recursing, a frame over the deepest tree a mod
// may build. Work that needs more overflows the stack and ends the process, so
// tests run it in a forked copy (morvex_test/forked_run.h).

#include <cstddef>
#include <functional>

namespace uikit::test {

// Runs `work` on a new thread whose stack is `bytes` long and waits for it.
void run_on_stack(size_t bytes, const std::function<void()>& work);

} // namespace uikit::test
