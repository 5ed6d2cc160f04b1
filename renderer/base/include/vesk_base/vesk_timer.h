#pragma once
// Timing and threading helpers of the renderer: thread naming, sleeps,
// steady-clock stamps, a deadline sleep that learns how long a short sleep
// really takes, a stopwatch and the profiling timer plotted by the inspector.

#include <chrono>
#include <cstddef>
#include <cstdint>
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

// Owned and written by one thread; no lock.
class ProfilingTimer {
public:
    ProfilingTimer() = default;
    explicit ProfilingTimer(size_t count);
    void setCount(size_t count);
    void clear();
    void reset();
    void start();
    double end();
    void log();
    void log(double ms);
    void logAndRestart();
    uint32_t index() const { return index_; }
    size_t size() const { return samples.size(); }
    const double* values() const { return samples.data(); }
    double average() const;
    double accumulatedMilliseconds() const { return accumulated; }
    bool running() const { return startTime != Timer::TimePoint{}; }

private:
    void writeSample(double ms);

    std::vector<double> samples;
    uint32_t index_ = 0;
    double accumulated = 0.0;
    Timer::TimePoint startTime{};
};

} // namespace Vesk
