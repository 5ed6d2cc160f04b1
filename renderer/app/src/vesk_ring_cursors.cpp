/*
 * Cursors over SlotCount ring slots, shared by a producer and the present thread under one mutex
 * and condition. advanceWrite publishes a slot, take consumes the next, and advanceBarrier frees
 * one. The writer may not step onto the barrier, so it blocks while unfinished slots fill the
 * ring. Clearing the shared running flag releases every wait.
 */
#include "vesk_app/vesk_ring_cursors.h"

namespace Vesk {

RingCursors::RingCursors(uint32_t barrier, const std::atomic<bool>& running)
    : initialBarrier(barrier), running(running), barrier(barrier) {}

void RingCursors::reset() {
    read = 0;
    write = 0;
    barrier = initialBarrier;
}

void RingCursors::advanceWrite() {
    const uint32_t next = (write + 1) % SlotCount;
    std::unique_lock lock(mutex);
    condition.wait(lock, [&] { return barrier != next || !running.load(std::memory_order_acquire); });
    write = next;
    lock.unlock();
    condition.notify_all();
}

void RingCursors::repeatLast() {
    {
        std::lock_guard lock(mutex);
        // Rewinds read so the next take returns the most recently written slot once more.
        read = previousWriteCursor();
    }
    condition.notify_all();
}

bool RingCursors::take(uint32_t& slot, bool& newerQueued) {
    std::unique_lock lock(mutex);
    condition.wait(lock, [&] { return read != write || !running.load(std::memory_order_acquire); });
    if (!running.load(std::memory_order_acquire)) {
        return false;
    }
    slot = read;
    read = (read + 1) % SlotCount;
    // True when later slots are already published, which lets the present thread skip this stale
    // one.
    newerQueued = read != write;
    return true;
}

bool RingCursors::hasQueued() {
    std::lock_guard lock(mutex);
    return read != write;
}

void RingCursors::advanceBarrier() {
    {
        std::lock_guard lock(mutex);
        barrier = (barrier + 1) % SlotCount;
    }
    condition.notify_all();
}

void RingCursors::wake() {
    { std::lock_guard lock(mutex); }
    condition.notify_all();
}

} // namespace Vesk
