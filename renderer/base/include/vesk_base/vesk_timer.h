#pragma once
// Timing and threading helpers of the renderer: thread naming, sleeps,
// steady-clock stamps, a deadline sleep that learns how long a short sleep
// really takes, a stopwatch and the profiling timer plotted by the inspector.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Vesk {

namespace Thread {

enum class Priority : int32_t {
    Idle = 0,
    Lowest,
    Low,
    Normal,
    High,
    Highest,
};

// Names the calling thread. Linux keeps at most 15 bytes of a thread name, so
// longer names are cut there rather than failing the whole call.
void setCurrentThreadName(const std::string& name);
// Scheduling priorities are left to the system on this platform.
void setCurrentThreadPriority(Priority priority);
void sleepMilliseconds(uint32_t ms);

} // namespace Thread

namespace Timer {

using TimePoint = std::chrono::steady_clock::time_point;

TimePoint current();
// (b - a) in microseconds, truncated toward zero.
int64_t deltaMicroseconds(TimePoint a, TimePoint b);
// Sleeps in 100 microsecond steps while more than the learned worst short sleep
// remains, then spins to the deadline. The statistics are per thread.
void preciseSleepUntil(TimePoint target);

// The per-thread statistics of preciseSleepUntil, exposed for inspection.
struct SleepStatistics {
    double estimate = 1e-4;
    double mean = 1e-4;
    double m2 = 0.0;
    uint64_t count = 1;
};
SleepStatistics& currentThreadSleepStatistics();
// One observed sleep in seconds folded into the statistics (Welford's method);
// observations of 2 ms and longer mean the thread was descheduled and are ignored.
void observeSleep(SleepStatistics& stats, double observed);

} // namespace Timer

class ElapsedTimer {
public:
    ElapsedTimer();
    void reset();
    int64_t elapsedMicroseconds() const;
    double elapsedMilliseconds() const;
    double elapsedSeconds() const;

private:
    Timer::TimePoint startTime;
};

// Measured and logged by one thread, its owner; the plotted history may be
// read from any other thread through copyHistory.
class ProfilingTimer {
public:
    // A consistent copy of the logged samples.
    struct History {
        // The ring in slot order, milliseconds.
        std::vector<double> values;
        // The slot the next sample goes to: the oldest sample once the ring is full.
        uint32_t index = 0;
        // Mean of every slot (empty slots count as 0), 0 for an empty ring.
        double average() const;
    };

    ProfilingTimer() = default;
    explicit ProfilingTimer(size_t count);
    // Owner thread only: the measurement and the ring's writes.
    void setCount(size_t count);
    void clear();
    void reset();
    void start();
    double end();
    void log();
    void log(double ms);
    void logAndRestart();
    double accumulatedMilliseconds() const { return accumulated; }
    bool running() const { return startTime != Timer::TimePoint{}; }
    // Any thread. The copy reuses the storage of `out`, so a reader that keeps
    // its History allocates nothing per frame.
    void copyHistory(History& out) const;
    History history() const;

private:
    void writeSample(double ms);

    // Guards samples and index_: written by the owner under it, copied by
    // readers under it. Held only for one store or one copy of the ring.
    mutable std::mutex historyMutex;
    std::vector<double> samples;
    uint32_t index_ = 0;
    // Owner thread only.
    double accumulated = 0.0;
    Timer::TimePoint startTime{};
};

} // namespace Vesk
