/*
 * Replaces FileDialog's back end with one that records each requested dialog in shown and answers
 * from a queue. It also replaces the dispatcher with one that only queues tasks, so the test runs
 * them with runTasks. The destructor drains the remaining tasks, then restores the native back end
 * and no dispatcher, in that order.
 */
#include "scripted_dialogs.h"

namespace Vesk::test {

class ScriptedDialogs::Backend : public FileDialog::Backend {
public:
    explicit Backend(ScriptedDialogs* script) : script(script) {}
    std::filesystem::path pickFolder() override { return script->next("folder", {}); }
    std::filesystem::path openFile(const std::vector<FileFilter>& filters) override {
        return script->next("open", filters);
    }
    std::filesystem::path saveFile(const std::vector<FileFilter>& filters) override {
        return script->next("save", filters);
    }

private:
    ScriptedDialogs* script;
};

ScriptedDialogs::ScriptedDialogs() {
    FileDialog::setBackend(std::make_unique<Backend>(this));
    FileDialog::setDispatcher([this](std::function<void()> task) { tasks.push_back(std::move(task)); });
}

ScriptedDialogs::~ScriptedDialogs() {
    runTasks();
    FileDialog::setDispatcher(nullptr);
    FileDialog::setBackend(createNativeFileDialogBackend());
}

void ScriptedDialogs::runTasks() {
    // Each task is popped before it runs, so tasks queued by a running task also run in the same
    // call.
    while (!tasks.empty()) {
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        task();
    }
}

std::filesystem::path ScriptedDialogs::next(const char* kind, const std::vector<FileFilter>& filters) {
    // Every dialog is recorded, including one that no answer remains for.
    shown.push_back({kind, filters});
    if (answers.empty()) {
        return {};
    }
    std::filesystem::path path = answers.front();
    answers.pop_front();
    return path;
}

} // namespace Vesk::test
