/*
 * Checks the UI task queue: tasks queued from another thread do not run until run_ui_thread_tasks.
 * They then run in queue order on the calling thread, and a task queued during a drain waits for
 * the next drain.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "pellnor/ui_dispatch.h"

namespace pellnor {
namespace {

TEST(UiDispatch, TasksRunLaterInQueueOrderOnTheDrainingThread) {
    std::vector<int> order;
    std::thread::id main_thread = std::this_thread::get_id();
    std::thread producer([&] {
        for (int i = 0; i < 3; i++) {
            dispatch_on_ui_thread([&order, i, main_thread] {
                EXPECT_EQ(std::this_thread::get_id(), main_thread);
                order.push_back(i);
            });
        }
    });
    producer.join();
    EXPECT_TRUE(order.empty());

    // A task queued by a task waits for the next drain.
    dispatch_on_ui_thread([&order] { dispatch_on_ui_thread([&order] { order.push_back(99); }); });
    // An empty task is queued to show that the drain gets past it.
    dispatch_on_ui_thread({});
    run_ui_thread_tasks();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    run_ui_thread_tasks();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 99}));
}

} // namespace
} // namespace pellnor
