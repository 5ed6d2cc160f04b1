#pragma once
// Folder, open and save dialogs for the developer tools. The tools ask on the
// Gfx Thread, but dialogs must run on the main thread: each request is queued
// there as a task through the dispatcher the host installed, the request
// returns at once, and the answer comes back through the callback on the main
// thread. Callbacks touch only their caller's mutex-guarded results record.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "file_dialog/nfd.h"

namespace Vesk {

// One entry of a dialog's file-type list.
struct FileFilter {
    // "VKZ Files", "JSON".
    std::string description;
    // Comma-separated, without dots: "dds,png".
    std::string extensions;
};

// One library item per filter, pointing into the filters' strings, which must
// outlive the list.
std::vector<nfdu8filteritem_t> convertFilters(const std::vector<FileFilter>& filters);

class FileDialog {
public:
    // The chosen file or folder; empty when the dialog was cancelled or could
    // not be shown.
    using Callback = std::function<void(const std::filesystem::path&)>;
    // Queues a task on the main thread and returns at once; tasks run one
    // after another in the order queued.
    using Dispatcher = std::function<void(std::function<void()>)>;

    // The dialogs themselves, run on the main thread: the native ones unless
    // another back end is installed (tests script theirs).
    class Backend {
    public:
        virtual ~Backend() = default;
        virtual void initialize() {}
        virtual void finish() {}
        virtual std::filesystem::path pickFolder() = 0;
        virtual std::filesystem::path openFile(const std::vector<FileFilter>& filters) = 0;
        virtual std::filesystem::path saveFile(const std::vector<FileFilter>& filters) = 0;
    };

    // Installed by the host before the renderer starts.
    static void setDispatcher(Dispatcher dispatcher);
    static void setBackend(std::unique_ptr<Backend> backend);

    // Starts and stops the dialog back end (the application's construction and
    // tear-down).
    static void initialize();
    static void finish();

    static void getDirectoryPath(const Callback& callback);
    static void getOpenFilename(const std::vector<FileFilter>& filters, const Callback& callback);
    static void getSaveFilename(const std::vector<FileFilter>& filters, const Callback& callback);

    // True from a request until its callback has run; the application's event
    // filter gives the overlay no input meanwhile. Any thread.
    static bool isOpen() { return outstanding.load(std::memory_order_acquire) > 0; }

private:
    enum class Kind { Folder, Open, Save };
    static void request(Kind kind, const std::vector<FileFilter>& filters, const Callback& callback);

    // Requests whose callback has not run yet: raised by the requesting
    // thread, lowered on the main thread after the callback.
    static std::atomic<int32_t> outstanding;
};

// vesk_file_dialog_native.cpp: the platform's dialogs.
std::unique_ptr<FileDialog::Backend> createNativeFileDialogBackend();

} // namespace Vesk
