/*
 * Checks how a guest body stops the process. The body runs on the first thread of a booted
 * Scenario inside a forked child. The parent then expects exit status 1 and the child's combined
 * stdout and stderr to equal the given line exactly.
 */
#include "morvex_test/game_thread_stop.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>

#include "morvex_test/forked_run.h"
#include "morvex_test/shell.h"
#include "tessavarine/threads.h"
#include "tessavarine/timers.h"

namespace tessavarine::test {
namespace {

// A normal exit with status 2 gives "exit status 2". A signal gives "signal " followed by
// strsignal's text for it.
std::string describe(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

morvex::test::ShellResult run_on_game_thread(const GuestFunction& body) {
    return morvex::test::run_forked([&body] {
        init_thread_cleanup();
        Scenario s;
        init_timers(s.rdram());
        s.boot(10, [&s, &body](uint8_t* rdram, morvex_context* ctx) {
            body(rdram, ctx);
            s.finish();
        });
        // A body that returns calls finish and lets the child reach run_forked's exit 0, which
        // fails the status expectation below.
        s.wait_finished();
    });
}

} // namespace

void expect_stop_on_game_thread(const GuestFunction& body, const std::string& line) {
    const morvex::test::ShellResult result = run_on_game_thread(body);
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 1)
        << "ended with " << describe(result.status) << ", wrote: " << result.output;
    EXPECT_EQ(result.output, line);
}

} // namespace tessavarine::test
