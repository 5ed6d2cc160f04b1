/*
 * Supplies the wait function the settings thread uses to take queue messages. Between batches it
 * blocks on the queue. Within a batch it polls the queue and ends the batch only when the test has
 * passed a quiet period. Counters of messages and finished batches are shared through atomics with
 * the test thread, which reads them.
 */
#include "settings_clock.h"

#include <chrono>
#include <thread>

#include "morvex_test/eventually.h"

namespace morvex::test {

mods::ModConfigWait SettingsClock::wait() {
    return [this](mods::ModConfigQueue& queue, mods::ModConfigQueueItem& out, bool within_batch) {
        // A call outside a batch means the thread is idle and waiting to start the next one.
        if (!within_batch) {
            // Back here after a batch was written.
            if (started_) {
                // started_ keeps the very first idle wait, when nothing has been written yet, from
                // counting as a finished batch.
                batches_.fetch_add(1, std::memory_order_acq_rel);
            }
            started_ = true;
            queue.pop(out);
            messages_.fetch_add(1, std::memory_order_acq_rel);
            return true;
        }
        // Queued messages come first, so a message that arrives before the quiet period is taken
        // into the current batch.
        for (;;) {
            if (queue.try_pop(out)) {
                messages_.fetch_add(1, std::memory_order_acq_rel);
                return true;
            }
            int quiet = quiet_periods_.load(std::memory_order_acquire);
            // The compare-exchange takes exactly one token; if the value changed in between, the
            // loop just tries again.
            if (quiet > 0 && quiet_periods_.compare_exchange_strong(quiet, quiet - 1, std::memory_order_acq_rel)) {
                return false;
            }
            // The 1 ms sleep keeps the poll from spinning at full speed.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
}

bool SettingsClock::wait_for_batches(int count) const {
    return eventually([&] { return batches_.load(std::memory_order_acquire) >= count; });
}

} // namespace morvex::test
