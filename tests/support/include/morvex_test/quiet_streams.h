#pragma once
// Drops what a fuzz campaign prints on standard output and standard error, for
// as long as the object lives, at the C streams only. The file descriptors stay
// where they were: the sanitizers write their reports straight to descriptor
// 2, and a report must reach the test's log, where capturing the descriptor
// would take it down with the process it ends.

#include <cstdio>

namespace morvex::test {

class QuietStandardStreams {
public:
    QuietStandardStreams() : sink(std::fopen("/dev/null", "w")) {
        if (sink == nullptr) return;
        std::fflush(stdout);
        std::fflush(stderr);
        stdout = sink;
        stderr = sink;
    }
    ~QuietStandardStreams() {
        if (sink == nullptr) return;
        stdout = out;
        stderr = err;
        std::fclose(sink);
    }
    QuietStandardStreams(const QuietStandardStreams&) = delete;
    QuietStandardStreams& operator=(const QuietStandardStreams&) = delete;

private:
    FILE* const out = stdout;
    FILE* const err = stderr;
    FILE* const sink;
};

} // namespace morvex::test
