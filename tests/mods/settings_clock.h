#pragma once
// Drives the mod settings thread without waiting for real seconds: the quiet
// period that ends a batch passes only when the test says so, and the test can
// wait until the thread has written a batch and waits for the next one.

#include <atomic>

#include "morvex_mods/mod_settings.h"

namespace morvex::test {

class SettingsClock {
public:
    mods::ModConfigWait wait();
    // The next quiet period of a batch ends now (or, when none is running,
    // as soon as one does).
    void pass_quiet_period() { quiet_periods_.fetch_add(1, std::memory_order_acq_rel); }
    // Waits until `count` batches have been written in all.
    bool wait_for_batches(int count) const;
    // Messages the thread has taken so far.
    int messages_taken() const { return messages_.load(std::memory_order_acquire); }

private:
    std::atomic<int> quiet_periods_{0}; // written by the test, taken by the settings thread
    std::atomic<int> batches_{0};       // written by the settings thread
    std::atomic<int> messages_{0};      // written by the settings thread
    bool started_ = false;              // settings thread only
};

} // namespace morvex::test
