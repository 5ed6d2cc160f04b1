#pragma once
// Holds the application's threads at named points, as ThreadPointGate does,
// but through relaxed atomics only: letting a thread go orders none of its
// memory after the releasing thread's. The thread sanitizer then sees only the
// orders the renderer makes itself, where a gate's mutex would order all that
// the held thread does next after all that any thread passing the gate did.

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "vesk_app/vesk_thread_points.h"

namespace Vesk::test {

class UnorderedThreadHold : public ThreadPointListener {
public:
    // The `reach`-th arrival at the point (counting from 1) waits there until
    // the point is released.
    void hold(ThreadPoint point, uint32_t reach) { at(point).holdAt.store(reach, std::memory_order_relaxed); }
    void release(ThreadPoint point) { at(point).holdAt.store(0, std::memory_order_relaxed); }
    // Every held thread goes on, and no thread is held from now on.
    void releaseAll() { open.store(true, std::memory_order_relaxed); }
    uint32_t reachedCount(ThreadPoint point) { return at(point).reached.load(std::memory_order_relaxed); }
    // Whether a thread waits at the point now.
    bool holding(ThreadPoint point) { return at(point).waiting.load(std::memory_order_relaxed); }

    void reached(ThreadPoint point) override {
        Point& p = at(point);
        const uint32_t reach = p.reached.fetch_add(1, std::memory_order_relaxed) + 1;
        if (p.holdAt.load(std::memory_order_relaxed) != reach) return;
        p.waiting.store(true, std::memory_order_relaxed);
        while (p.holdAt.load(std::memory_order_relaxed) == reach && !open.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
        p.waiting.store(false, std::memory_order_relaxed);
    }

private:
    struct Point {
        std::atomic<uint32_t> reached{0};
        // 0: not held.
        std::atomic<uint32_t> holdAt{0};
        std::atomic<bool> waiting{false};
    };

    Point& at(ThreadPoint point) { return points[uint32_t(point)]; }

    std::array<Point, ThreadPointCount> points{};
    std::atomic<bool> open{false};
};

} // namespace Vesk::test
