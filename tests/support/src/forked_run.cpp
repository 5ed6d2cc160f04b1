/*
 * Forks, runs body in the child with both stdout and stderr sent into one pipe, and gives the
 * parent the combined text and the child's wait status. The child ends with status 0 if body
 * returns.
 */
#include "morvex_test/forked_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace morvex::test {

ShellResult run_forked(const std::function<void()>& body) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {-1, "pipe failed"};
    // Nothing buffered before the fork is written twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return {-1, "fork failed"};
    }
    if (child == 0) {
        close(pipe_ends[0]);
        dup2(pipe_ends[1], STDOUT_FILENO);
        dup2(pipe_ends[1], STDERR_FILENO);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        // _Exit skips atexit handlers and static destructors in the child. That is why the streams
        // are flushed by hand just before it.
        std::_Exit(0);
    }
    close(pipe_ends[1]);
    ShellResult result;
    char buffer[4096];
    ssize_t length;
    while ((length = read(pipe_ends[0], buffer, sizeof(buffer))) > 0) result.output.append(buffer, size_t(length));
    close(pipe_ends[0]);
    // The parent waits only after draining the pipe, so a child blocked on a full pipe cannot
    // stall the wait.
    waitpid(child, &result.status, 0);
    return result;
}

} // namespace morvex::test
