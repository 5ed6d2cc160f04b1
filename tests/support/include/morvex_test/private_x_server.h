#pragma once
// An X server of the test's own: tests that read their window's pixels must not
// share the screen with other tests' windows, which would cover theirs (or be
// covered by them). Started by the first test that needs it, stopped with the
// process that started it (a forked child inherits it, and leaves it running).

#include <sys/types.h>

namespace morvex::test {

class PrivateXServer {
public:
    PrivateXServer(int width, int height) : width(width), height(height) {}
    // Starts Xvfb with a screen of that size and points DISPLAY at it; false
    // when it cannot be started.
    bool start();
    ~PrivateXServer();

private:
    int width;
    int height;
    pid_t pid = -1;
    pid_t owner = -1; // the process that started it
};

} // namespace morvex::test
