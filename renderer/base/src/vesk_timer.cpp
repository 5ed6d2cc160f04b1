/*
 * Wraps thread naming and sleeping, and measures time on the monotonic steady clock.
 * preciseSleepUntil sleeps in short steps while a per-thread estimate of one step's length stays
 * below the time left, then spins until the target; each step under 2 ms refines that estimate.
 * ElapsedTimer reports time since construction or reset. ProfilingTimer sums the spans between
 * start and end into an accumulated total and logs totals or given values into a fixed-size ring,
 * which setCount, clear, the log calls and the history copies reach only under its mutex.
 */
#include "vesk_base/vesk_timer.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace Vesk {

namespace Thread {

void setCurrentThreadName(const std::string& name) {
    // Names are cut to 15 characters, since pthread allows 16 bytes including the terminator.
    constexpr size_t maxLength = 15;
    const std::string cut = name.substr(0, maxLength);
    pthread_setname_np(pthread_self(), cut.c_str());
}

void setCurrentThreadPriority(Priority) {}

void sleepMilliseconds(uint32_t ms) {
    if (ms == 0) {
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace Thread

namespace Timer {

TimePoint current() { return std::chrono::steady_clock::now(); }

int64_t deltaMicroseconds(TimePoint a, TimePoint b) {
    // Truncates toward zero, so 1999 ns gives 1 µs; the result is negative when b precedes a.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count() / 1000;
}

SleepStatistics& currentThreadSleepStatistics() {
    thread_local SleepStatistics stats;
    return stats;
}

// Keeps a running mean and sum of squared deviations (Welford's method), and the estimate is the
// mean plus two standard deviations. Samples of 2 ms or more are dropped, so a long preemption
// does not inflate it.
void observeSleep(SleepStatistics& stats, double observed) {
    if (observed >= 0.002) {
        return;
    }
    const uint64_t n = stats.count;
    stats.count = n + 1;
    const double delta = observed - stats.mean;
    stats.mean += delta / double(n + 1);
    stats.m2 += delta * (observed - stats.mean);
    stats.estimate = stats.mean + 2.0 * std::sqrt(stats.m2 / double(n));
}

void preciseSleepUntil(TimePoint target) {
    const TimePoint now = current();
    if (target <= now) {
        return;
    }
    SleepStatistics& stats = currentThreadSleepStatistics();
    double remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(target - now).count() / 1e9;
    TimePoint last = current();
    // Each 100 µs sleep subtracts its measured length from the time left. With 1 ms left and an
    // estimate of 0.15 ms, steps go on until at most 0.15 ms remains, and the busy loop below
    // covers the rest.
    while (remaining > stats.estimate) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        const TimePoint t = current();
        const double observed = std::chrono::duration_cast<std::chrono::nanoseconds>(t - last).count() / 1e9;
        remaining -= observed;
        last = t;
        observeSleep(stats, observed);
    }
    while (current() < target) {}
}

} // namespace Timer

ElapsedTimer::ElapsedTimer() : startTime(Timer::current()) {}

void ElapsedTimer::reset() { startTime = Timer::current(); }

int64_t ElapsedTimer::elapsedMicroseconds() const { return Timer::deltaMicroseconds(startTime, Timer::current()); }

double ElapsedTimer::elapsedMilliseconds() const { return elapsedMicroseconds() / 1000.0; }

double ElapsedTimer::elapsedSeconds() const { return elapsedMicroseconds() / 1000000.0; }

ProfilingTimer::ProfilingTimer(size_t count) : samples(count, 0.0) {}

// The write index is kept; when it lies beyond a shorter ring the next log
// starts again at slot 0 rather than writing past the end.
void ProfilingTimer::setCount(size_t count) {
    std::lock_guard lock(historyMutex);
    samples.assign(count, 0.0);
}

void ProfilingTimer::clear() {
    {
        std::lock_guard lock(historyMutex);
        std::fill(samples.begin(), samples.end(), 0.0);
        index_ = 0;
    }
    accumulated = 0.0;
}

void ProfilingTimer::reset() { accumulated = 0.0; }

void ProfilingTimer::start() { startTime = Timer::current(); }

double ProfilingTimer::end() {
    accumulated += Timer::deltaMicroseconds(startTime, Timer::current()) / 1000.0;
    // A zeroed start marks the timer as stopped; logAndRestart checks for it.
    startTime = Timer::TimePoint{};
    return accumulated;
}

void ProfilingTimer::writeSample(double ms) {
    std::lock_guard lock(historyMutex);
    if (samples.empty()) {
        return;
    }
    if (index_ >= samples.size()) {
        index_ = 0;
    }
    samples[index_] = ms;
    // With three slots and index 2, the sample goes to slot 2 and the index wraps to 0, the next
    // slot to overwrite.
    index_ = uint32_t((index_ + 1) % samples.size());
}

void ProfilingTimer::log() { writeSample(accumulated); }

void ProfilingTimer::log(double ms) { writeSample(ms); }

void ProfilingTimer::logAndRestart() {
    // When stopped, the sample logged is only the time since this call, close to zero, and
    // accumulation starts over.
    if (startTime == Timer::TimePoint{}) {
        accumulated = 0.0;
        startTime = Timer::current();
    }
    writeSample(accumulated + Timer::deltaMicroseconds(startTime, Timer::current()) / 1000.0);
    accumulated = 0.0;
    startTime = Timer::current();
}

void ProfilingTimer::copyHistory(History& out) const {
    std::lock_guard lock(historyMutex);
    out.values.assign(samples.begin(), samples.end());
    // After a shrinking setCount the next sample goes to slot 0.
    out.index = index_ < samples.size() ? index_ : 0;
}

ProfilingTimer::History ProfilingTimer::history() const {
    History out;
    copyHistory(out);
    return out;
}

double ProfilingTimer::History::average() const {
    if (values.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    // Averages every slot, so slots never written count as zeros.
    for (double s : values) {
        sum += s;
    }
    return sum / double(values.size());
}

} // namespace Vesk
