// osSetTimer / osStopTimer and the "Timer Thread" that delivers their messages.

#include <chrono>
#include <thread>
#include <variant>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "active_timers.h"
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

struct AddTimerAction {
    ActiveTimer timer;
};
struct RemoveTimerAction {
    uint32_t timer = 0;
};
using TimerAction = std::variant<AddTimerAction, RemoveTimerAction>;

// Written by game threads, read only by the Timer Thread.
moodycamel::BlockingConcurrentQueue<TimerAction>& timer_actions() {
    static moodycamel::BlockingConcurrentQueue<TimerAction> queue(192);
    return queue;
}

void apply_action(ActiveTimers& active, const TimerAction& action) {
    if (const auto* add = std::get_if<AddTimerAction>(&action)) {
        active.add(add->timer);
    } else {
        active.remove(std::get<RemoveTimerAction>(action).timer);
    }
}

void timer_thread() {
    set_native_thread_name("Timer Thread");
    set_native_thread_priority(ThreadPriority::VeryHigh);

    ActiveTimers active; // owned by this thread alone
    TimerAction action;
    while (true) {
        while (timer_actions().try_dequeue(action)) {
            apply_action(active, action);
        }
        while (active.empty()) {
            timer_actions().wait_dequeue(action);
            apply_action(active, action);
        }

        ActiveTimer next = active.take_first();
        const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(count_to_time_point(next.fire_time) -
                                                                                std::chrono::steady_clock::now());
        if (wait.count() >= 0 && timer_actions().wait_dequeue_timed(action, wait)) {
            // Put it back first so that an action removing this very timer finds it.
            active.add(next);
            apply_action(active, action);
            continue;
        }

        if (next.mq != 0) {
            enqueue_external_message_src(next.mq, next.msg, false, EventMessageSource::Timer);
        }
        if (next.interval != 0) {
            // Measured from now, not from the previous fire time.
            next.fire_time = next.interval + count_now();
            active.add(next);
        }
    }
}

} // namespace

void init_timers(uint8_t*) { std::thread(timer_thread).detach(); }

} // namespace tessavarine

using namespace tessavarine;

int32_t osSetTimer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t mq, uint32_t msg) {
    const uint64_t fire_time = (countdown != 0 ? countdown : interval) + count_now();
    write_native_u64(rdram, timer + ultra::timer_fire_time, fire_time);
    write_native_u64(rdram, timer + ultra::timer_interval, interval);
    write_u32(rdram, timer + ultra::timer_mq, mq);
    write_u32(rdram, timer + ultra::timer_msg, msg);
    timer_actions().enqueue(AddTimerAction{ActiveTimer{timer, fire_time, interval, mq, msg}});
    return 0;
}

int32_t osStopTimer(uint8_t*, uint32_t timer) {
    timer_actions().enqueue(RemoveTimerAction{timer});
    return 0;
}
