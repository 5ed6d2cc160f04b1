#pragma once
// A dialog back end that answers from a script, and a stand-in for the main
// thread's task queue that the test drains when it chooses. Installed for the
// life of the object; the native back end and no queue come back afterwards.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vesk_tools/vesk_file_dialog.h"

namespace Vesk::test {

class ScriptedDialogs {
public:
    // One shown dialog: "folder", "open" or "save", with its filters.
    struct Shown {
        std::string kind;
        std::vector<FileFilter> filters;
    };

    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // The answer of the next dialog; an empty path cancels it. Dialogs with no
    // answer left are cancelled.
    void answer(const std::filesystem::path& path) { answers.push_back(path); }
    // Runs the queued tasks (the dialogs and their callbacks) in order.
    void runTasks();
    size_t queuedTasks() const { return tasks.size(); }

    std::vector<Shown> shown;

private:
    class Backend;
    std::filesystem::path next(const char* kind, const std::vector<FileFilter>& filters);

    std::deque<std::filesystem::path> answers;
    std::deque<std::function<void()>> tasks;
};

} // namespace Vesk::test
