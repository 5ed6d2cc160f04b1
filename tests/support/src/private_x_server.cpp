/*
 * Starts an Xvfb server for tests, lets it pick a free display and points DISPLAY at it. start
 * forks, and the child execs Xvfb with the write end of a pipe. The parent reads the display
 * number up to a newline. The destructor stops and reaps the server.
 */
#include "morvex_test/private_x_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace morvex::test {

bool PrivateXServer::start() {
    // A second start while a server is running keeps that server.
    if (pid > 0) return true;
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The destructor compares against this pid, so a forked copy of the object never kills or
    // waits for a server it did not start.
    owner = getpid();
    // The server writes its display number once it accepts connections.
    std::string number;
    char c = 0;
    while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // An empty number means the pipe closed with nothing written, for example when exec failed and
    // the child exited with 127. pid stays set, so the destructor still reaps that child.
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

PrivateXServer::~PrivateXServer() {
    if (pid > 0 && getpid() == owner) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

} // namespace morvex::test
