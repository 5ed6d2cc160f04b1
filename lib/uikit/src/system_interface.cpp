#include "uikit/system_interface.h"

#include <atomic>
#include <chrono>

namespace uikit {
namespace {

class DefaultSystemInterface final : public SystemInterface {
public:
    double get_elapsed_time() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The installed interface; set at start-up, read by the thread that drives the toolkit.
std::atomic<SystemInterface*> installed{nullptr};

} // namespace

void set_system_interface(SystemInterface* system) { installed.store(system, std::memory_order_release); }

SystemInterface& system_interface() {
    static DefaultSystemInterface fallback;
    SystemInterface* s = installed.load(std::memory_order_acquire);
    return s ? *s : fallback;
}

} // namespace uikit
