#pragma once
// The cursors of a four-slot ring between one producer and one consumer
// thread: the producer fills the slot under `write` and advances it; the
// consumer takes slots from `read` up to `write`; `barrier` is a slot the
// producer may not move onto until the consumer lets go of it. Both sides
// wait on the one condition variable, never spin, and stop waiting once the
// ring's running flag is cleared.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Vesk {

class RingCursors {
public:
    static constexpr uint32_t SlotCount = 4;

    // The barrier starts where the ring says: the slot finished last (the
    // workload ring keeps it for the previous game frame) or the oldest slot
    // not yet consumed (the present ring).
    RingCursors(uint32_t barrier, const std::atomic<bool>& running);

    // Only while neither thread uses the ring.
    void reset();

    // Producer side. The write cursor is read without the lock: only the
    // producer writes it.
    uint32_t writeCursor() const { return write; }
    uint32_t previousWriteCursor() const { return write == 0 ? SlotCount - 1 : write - 1; }
    // Hands the write slot over; while the next slot is the barrier, waits for
    // the consumer to move it (or the ring to stop).
    void advanceWrite();
    // The consumer takes the last written slot again.
    void repeatLast();

    // Consumer side. Waits for a written slot; false once the ring stopped.
    // `newerQueued` tells whether more slots wait behind it.
    bool take(uint32_t& slot, bool& newerQueued);
    // Whether written slots wait to be taken.
    bool hasQueued();
    void advanceBarrier();

    // Wakes both sides after the running flag was cleared.
    void wake();

private:
    const uint32_t initialBarrier;
    const std::atomic<bool>& running;
    std::mutex mutex;
    std::condition_variable condition;
    // Guarded by mutex (write is also read unlocked by the producer).
    uint32_t read = 0;
    uint32_t write = 0;
    uint32_t barrier;
};

} // namespace Vesk
