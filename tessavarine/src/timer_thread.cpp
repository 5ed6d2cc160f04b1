// osSetTimer / osStopTimer and the "Timer Thread" that delivers their messages.

#include "timer_thread.h"

#include <chrono>

#include "clock.h"
#include "guest_words.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/threads.h"
#include "tessavarine/timers.h"

namespace tessavarine {

void ActiveTimers::add(const ActiveTimer& entry) {
    remove(entry.timer);
    entries_.insert(entry);
}

void ActiveTimers::remove(uint32_t timer) {
    std::erase_if(entries_, [timer](const ActiveTimer& entry) { return entry.timer == timer; });
}

ActiveTimer ActiveTimers::take_first() {
    ActiveTimer first = *entries_.begin();
    entries_.erase(entries_.begin());
    return first;
}

namespace {

// Applies one action; false for the one that ends the thread.
bool apply_action(ActiveTimers& active, const TimerAction& action) {
    if (const auto* add = std::get_if<AddTimerAction>(&action)) {
        active.add(add->timer);
    } else if (const auto* remove = std::get_if<RemoveTimerAction>(&action)) {
        active.remove(remove->timer);
    } else {
        return false;
    }
    return true;
}

} // namespace

void TimerThread::start() {
    std::lock_guard lock(thread_mutex_);
    if (!thread_.joinable()) {
        thread_ = std::thread(&TimerThread::run, this);
    }
}

void TimerThread::add(const ActiveTimer& timer) { actions_.enqueue(AddTimerAction{timer}); }

void TimerThread::remove(uint32_t timer) { actions_.enqueue(RemoveTimerAction{timer}); }

void TimerThread::stop() {
    std::lock_guard lock(thread_mutex_);
    if (thread_.joinable()) {
        actions_.enqueue(StopTimersAction{});
        thread_.join();
    }
}

void TimerThread::run() {
    set_native_thread_name("Timer Thread");
    set_native_thread_priority(ThreadPriority::VeryHigh);

    ActiveTimers active; // owned by this thread alone
    TimerAction action;
    while (true) {
        while (actions_.try_dequeue(action)) {
            if (!apply_action(active, action)) return;
        }
        while (active.empty()) {
            clock_.wait_for_action(actions_, action, std::nullopt);
            if (!apply_action(active, action)) return;
        }

        ActiveTimer next = active.take_first();
        if (clock_.wait_for_action(actions_, action, next.fire_time)) {
            // Put it back first so that an action removing this very timer finds it.
            active.add(next);
            if (!apply_action(active, action)) return;
            continue;
        }

        if (next.mq != 0) {
            post_(next.mq, next.msg);
        }
        if (next.interval != 0) {
            // Measured from now, not from the previous fire time.
            next.fire_time = next.interval + clock_.count_now();
            active.add(next);
        }
    }
}

namespace {

class SteadyTimerClock final : public TimerClock {
public:
    uint64_t count_now() override { return tessavarine::count_now(); }

    bool wait_for_action(TimerActionQueue& queue, TimerAction& action, std::optional<uint64_t> until) override {
        if (!until) {
            queue.wait_dequeue(action);
            return true;
        }
        const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(count_to_time_point(*until) -
                                                                                std::chrono::steady_clock::now());
        return wait.count() >= 0 && queue.wait_dequeue_timed(action, wait);
    }
};

// The game's timers, delivered through the external message queue. Created by
// init_timers during start-up; the thread ends before the queue it waits on is
// destroyed at exit, whether through join_timer_thread or exit().
TimerThread& runtime_timers() {
    static TimerThread timers(steady_timer_clock(), [](uint32_t mq, uint32_t msg) {
        enqueue_external_message_src(mq, msg, false, EventMessageSource::Timer);
    });
    return timers;
}

} // namespace

TimerClock& steady_timer_clock() {
    // Made before the runtime's Timer Thread that uses it, so destroyed after it.
    static SteadyTimerClock clock;
    return clock;
}

void init_timers(uint8_t*) { runtime_timers().start(); }

void join_timer_thread() { runtime_timers().stop(); }

} // namespace tessavarine

using namespace tessavarine;

int32_t osSetTimer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t mq, uint32_t msg) {
    const uint64_t fire_time = (countdown != 0 ? countdown : interval) + count_now();
    write_native_u64(rdram, timer + ultra::timer_fire_time, fire_time);
    write_native_u64(rdram, timer + ultra::timer_interval, interval);
    write_u32(rdram, timer + ultra::timer_mq, mq);
    write_u32(rdram, timer + ultra::timer_msg, msg);
    runtime_timers().add(ActiveTimer{timer, fire_time, interval, mq, msg});
    return 0;
}

int32_t osStopTimer(uint8_t*, uint32_t timer) {
    runtime_timers().remove(timer);
    return 0;
}
