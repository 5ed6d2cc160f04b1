#pragma once
// Holds the application's threads at the named points they pass, so that a
// test can order them into one interleaving, and counts every point reached.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "vesk_app/vesk_thread_points.h"

namespace Vesk::test {

class ThreadPointGate : public ThreadPointListener {
public:
    // From its `fromReach`-th arrival on (counting from 1), a thread reaching
    // the point waits there until the point is released.
    void hold(ThreadPoint point, uint32_t fromReach = 1) {
        std::lock_guard lock(mutex);
        at(point).holdFrom = fromReach;
    }
    void release(ThreadPoint point) {
        {
            std::lock_guard lock(mutex);
            at(point).holdFrom = 0;
        }
        condition.notify_all();
    }
    // Every held thread goes on, and no thread is held from now on.
    void releaseAll() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        condition.notify_all();
    }
    uint32_t reachedCount(ThreadPoint point) {
        std::lock_guard lock(mutex);
        return at(point).reached;
    }
    // Whether a thread waits at the point now.
    bool holding(ThreadPoint point) {
        std::lock_guard lock(mutex);
        return at(point).waiting != 0;
    }
    // Checked whenever a point is reached, and every millisecond; false when it
    // does not come true within a generous while.
    bool waitUntil(const std::function<bool()>& predicate) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!predicate()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::unique_lock lock(mutex);
            condition.wait_for(lock, std::chrono::milliseconds(1));
        }
        return true;
    }

    void reached(ThreadPoint point) override {
        std::unique_lock lock(mutex);
        Point& p = at(point);
        p.reached++;
        if (!open && p.holdFrom != 0 && p.reached >= p.holdFrom) {
            p.waiting++;
            condition.notify_all();
            condition.wait(lock, [&] { return open || p.holdFrom == 0; });
            p.waiting--;
        }
        condition.notify_all();
    }

private:
    struct Point {
        uint32_t reached = 0;
        // 0: not held.
        uint32_t holdFrom = 0;
        uint32_t waiting = 0;
    };

    Point& at(ThreadPoint point) { return points[uint32_t(point)]; }

    std::mutex mutex;
    std::condition_variable condition;
    std::array<Point, ThreadPointCount> points{};
    bool open = false;
};

} // namespace Vesk::test
