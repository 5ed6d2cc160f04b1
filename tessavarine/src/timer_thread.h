#pragma once
// The "Timer Thread": it keeps the armed timers in fire-time order, waits for
// the earliest, and posts its message when the count reaches its fire time.
// The count and the waiting come from a TimerClock, so the same loop runs on
// the host's steady clock in the runtime and on a hand-moved count in tests.

#include <concurrentqueue/blockingconcurrentqueue.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "active_timers.h"

namespace tessavarine {

struct AddTimerAction {
    ActiveTimer timer;
};
struct RemoveTimerAction {
    uint32_t timer = 0;
};
// Ends the Timer Thread; timers still armed are dropped.
struct StopTimersAction {};
using TimerAction = std::variant<AddTimerAction, RemoveTimerAction, StopTimersAction>;
using TimerActionQueue = moodycamel::BlockingConcurrentQueue<TimerAction>;

class TimerClock {
public:
    virtual ~TimerClock() = default;
    virtual uint64_t count_now() = 0;
    // Waits for the next action until the count reaches `until` (without limit
    // when empty): true with the action taken, false when the count came first.
    virtual bool wait_for_action(TimerActionQueue& queue, TimerAction& action, std::optional<uint64_t> until) = 0;
};

// The runtime's count, on the host's steady clock.
TimerClock& steady_timer_clock();

class TimerThread {
public:
    // Called on the Timer Thread for each expiry with a queue (never 0).
    using Post = std::function<void(uint32_t mq, uint32_t msg)>;

    TimerThread(TimerClock& clock, Post post) : clock_(clock), post_(std::move(post)) {}
    // Stops and joins the thread, so it never outlives the queue it waits on.
    ~TimerThread() { stop(); }
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    // Starts the thread; it runs until stop().
    void start();
    // Arms (or re-arms) a timer; any thread.
    void add(const ActiveTimer& timer);
    // Disarms a timer; one that is not armed is left alone. Any thread.
    void remove(uint32_t timer);
    // Ends the thread and waits for it. Safe to call more than once.
    void stop();

private:
    void run();

    TimerClock& clock_;
    const Post post_;
    // Filled by any thread, emptied only by the Timer Thread.
    TimerActionQueue actions_{192};
    // Started and stopped by the threads that bring the runtime up and down.
    std::mutex thread_mutex_;
    std::thread thread_; // guarded by thread_mutex_
};

} // namespace tessavarine
