#include "morvex_test/eventually.h"

#include <thread>

namespace morvex::test {

// Polls done every millisecond until it holds or the limit has passed. done is always called at
// least once, so a zero limit still returns true when it already holds.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace morvex::test
