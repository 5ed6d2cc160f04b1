/*
 * Tests the file dialog front end. Requests return at once, their dialogs run later as queued
 * tasks, and answers reach the callbacks in request order, with isOpen true until the queue is
 * served. ScriptedDialogs stands in for the native dialogs and records each shown dialog's kind
 * and filters. MainThread runs dispatched tasks in order on a worker, so the dispatcher path is
 * checked across threads. With no dispatcher, each request is answered with an empty path at once;
 * convertFilters is checked to borrow the filters' strings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "scripted_dialogs.h"
#include "vesk_tools/vesk_file_dialog.h"

namespace Vesk {
namespace {

TEST(FileDialog, AnswersArriveOnTheMainThreadInOrderAndTheFlagHoldsUntilThen) {
    test::ScriptedDialogs dialogs;
    std::vector<std::filesystem::path> answers;
    // Answers are matched to requests in order: the open, save and folder requests take them one
    // by one, and the empty answer stands for a cancel.
    const auto keep = [&answers](const std::filesystem::path& path) { answers.push_back(path); };
    dialogs.answer("/packs/a.vkz");
    dialogs.answer("");
    dialogs.answer("/dumps");
    {
        // The caller's filters may go away as soon as the request returns.
        std::vector<FileFilter> filters = {{"VKZ Files", "vkz"}};
        // The filters leave scope before runTasks, yet the shown dialog still lists them, so the
        // request must keep its own copy.
        FileDialog::getOpenFilename(filters, keep);
    }
    FileDialog::getSaveFilename({}, keep);
    FileDialog::getDirectoryPath(keep);

    // Requests return before their dialogs are shown.
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.queuedTasks(), 3u);
    EXPECT_TRUE(FileDialog::isOpen());

    dialogs.runTasks();
    // Once all three tasks have run, no dialog is pending.
    EXPECT_FALSE(FileDialog::isOpen());
    EXPECT_EQ(answers, (std::vector<std::filesystem::path>{"/packs/a.vkz", "", "/dumps"}));
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[0].kind, "open");
    ASSERT_EQ(dialogs.shown[0].filters.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].filters[0].description, "VKZ Files");
    EXPECT_EQ(dialogs.shown[0].filters[0].extensions, "vkz");
    // An empty filter list still shows the dialog.
    EXPECT_EQ(dialogs.shown[1].kind, "save");
    EXPECT_TRUE(dialogs.shown[1].filters.empty());
    EXPECT_EQ(dialogs.shown[2].kind, "folder");
}

// A stand-in main thread that runs queued tasks until it is stopped.
class MainThread {
public:
    MainThread() : thread([this] { run(); }) {}
    ~MainThread() { stop(); }
    // Tasks are appended under the lock, and the worker runs them in the order dispatched.
    void dispatch(std::function<void()> task) {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
        wake.notify_one();
    }
    // Runs what is queued, then ends.
    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            wake.notify_one();
        }
        if (thread.joinable()) thread.join();
    }
    std::thread::id id() const { return thread.get_id(); }

private:
    void run() {
        std::unique_lock lock(mutex);
        while (true) {
            // The predicate guards against spurious wakes. A stop with tasks still queued lets
            // them run, because the loop returns only on an empty queue.
            wake.wait(lock, [this] { return stopping || !tasks.empty(); });
            if (tasks.empty()) return;
            std::function<void()> task = std::move(tasks.front());
            tasks.pop_front();
            // Each task runs without the lock, so a task may dispatch further work without
            // deadlocking.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    // Declared last, so the mutex, queue and flag are built before run starts on the new thread.
    std::thread thread;
};

TEST(FileDialog, RequestsFromTheGuiThreadAreAnsweredOnTheMainThread) {
    test::ScriptedDialogs dialogs;
    MainThread main;
    // From here on, every request is handed to the worker, although the requests themselves are
    // made on the test thread.
    FileDialog::setDispatcher([&main](std::function<void()> task) { main.dispatch(std::move(task)); });
    for (int i = 0; i < 8; i++) dialogs.answer("/chosen/" + std::to_string(i));
    std::mutex resultsMutex;
    std::vector<std::filesystem::path> answers;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 8; i++) {
        FileDialog::getDirectoryPath([&](const std::filesystem::path& path) {
            std::lock_guard lock(resultsMutex);
            answers.push_back(path);
            threads.push_back(std::this_thread::get_id());
        });
    }
    const std::thread::id mainId = main.id();
    // stop drains the queue before joining, so all eight callbacks have run by the time it
    // returns.
    main.stop();
    EXPECT_FALSE(FileDialog::isOpen());
    std::lock_guard lock(resultsMutex);
    ASSERT_EQ(answers.size(), 8u);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(answers[i], "/chosen/" + std::to_string(i));
        EXPECT_EQ(threads[i], mainId);
    }
}

TEST(FileDialog, WithoutAMainThreadQueueEveryRequestIsCancelledAtOnce) {
    // A null dispatcher leaves no queue to hand tasks to, so each request is answered at once with
    // an empty path.
    FileDialog::setDispatcher(nullptr);
    std::vector<std::filesystem::path> answers;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; i++) {
        FileDialog::getDirectoryPath([&answers](const std::filesystem::path& path) { answers.push_back(path); });
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answers, (std::vector<std::filesystem::path>{"", ""}));
    EXPECT_FALSE(FileDialog::isOpen());
    // Said once (possibly already by an earlier test in this process).
    EXPECT_LE(std::count(printed.begin(), printed.end(), '\n'), 1);
}

TEST(FileDialog, FiltersBecomeLibraryItemsInOrder) {
    const std::vector<FileFilter> filters = {{"Image Files", "dds,png"}, {"JSON", "json"}};
    const std::vector<nfdu8filteritem_t> items = convertFilters(filters);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_STREQ(items[0].name, "Image Files");
    EXPECT_STREQ(items[0].spec, "dds,png");
    EXPECT_STREQ(items[1].name, "JSON");
    EXPECT_STREQ(items[1].spec, "json");
    // The items point into the filters' own strings.
    EXPECT_EQ(items[1].spec, filters[1].extensions.c_str());
    // An empty filter list gives no items.
    EXPECT_TRUE(convertFilters({}).empty());
}

} // namespace
} // namespace Vesk
