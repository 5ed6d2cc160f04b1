/*
 * Runs file dialogs as tasks on the host's main-thread queue. Each request copies the installed
 * dispatcher under the mutex, adds one to outstanding and queues a task. The task fetches the
 * current backend, asks it for a folder, an open path or a save path, passes the result to the
 * callback and then subtracts one from outstanding. With no dispatcher installed, the callback
 * runs at once with an empty path, and a message goes to stderr the first time only. The backend
 * starts as the native one and can be replaced with setBackend.
 */
#include "vesk_tools/vesk_file_dialog.h"

#include <cstdio>
#include <mutex>

namespace Vesk {

namespace {

// The host's main-thread queue and the dialog back end: set once at start-up
// (or by tests between runs), read by every request and task.
struct DialogServices {
    // Guards the dispatcher, the backend and the reported flag; each access below takes it.
    std::mutex mutex;
    FileDialog::Dispatcher dispatcher;
    // Kept in a shared_ptr so a queued task keeps the backend it fetched alive even if setBackend
    // swaps it out meanwhile.
    std::shared_ptr<FileDialog::Backend> backend = createNativeFileDialogBackend();
    bool missingDispatcherReported = false;
};

DialogServices& services() {
    static DialogServices instance;
    return instance;
}

// Returns a copy taken under the lock, so callers use the backend without holding the mutex during
// a dialog.
std::shared_ptr<FileDialog::Backend> currentBackend() {
    std::lock_guard lock(services().mutex);
    return services().backend;
}

} // namespace

// Counts dialog tasks that have been queued but not yet finished. It rises before dispatch and
// falls only after the callback has returned.
std::atomic<int32_t> FileDialog::outstanding{0};

// The items point into the strings of filters, so they stay usable only while that vector lives
// and is not changed.
std::vector<nfdu8filteritem_t> convertFilters(const std::vector<FileFilter>& filters) {
    std::vector<nfdu8filteritem_t> items;
    items.reserve(filters.size());
    for (const FileFilter& filter : filters) {
        items.push_back({filter.description.c_str(), filter.extensions.c_str()});
    }
    return items;
}

void FileDialog::setDispatcher(Dispatcher dispatcher) {
    std::lock_guard lock(services().mutex);
    services().dispatcher = std::move(dispatcher);
}

// The unique_ptr is converted to a shared_ptr on assignment; tasks that already fetched the old
// backend keep using it.
void FileDialog::setBackend(std::unique_ptr<Backend> backend) {
    std::lock_guard lock(services().mutex);
    services().backend = std::move(backend);
}

void FileDialog::initialize() { currentBackend()->initialize(); }

void FileDialog::finish() { currentBackend()->finish(); }

void FileDialog::getDirectoryPath(const Callback& callback) { request(Kind::Folder, {}, callback); }

void FileDialog::getOpenFilename(const std::vector<FileFilter>& filters, const Callback& callback) {
    request(Kind::Open, filters, callback);
}

void FileDialog::getSaveFilename(const std::vector<FileFilter>& filters, const Callback& callback) {
    request(Kind::Save, filters, callback);
}

void FileDialog::request(Kind kind, const std::vector<FileFilter>& filters, const Callback& callback) {
    Dispatcher dispatcher;
    {
        std::lock_guard lock(services().mutex);
        dispatcher = services().dispatcher;
        // The flag limits the stderr message to the first request made without a dispatcher.
        if (!dispatcher && !services().missingDispatcherReported) {
            fprintf(stderr, "File dialogs are not available: no main-thread task queue was installed.\n");
            services().missingDispatcherReported = true;
        }
    }
    // Tested on the local copy after the lock is released, so the callback runs without the mutex
    // held.
    if (!dispatcher) {
        callback({});
        return;
    }
    outstanding.fetch_add(1, std::memory_order_acq_rel);
    // kind, filters and callback are captured by value because the task runs later, after the
    // caller's arguments may be gone.
    dispatcher([kind, filters, callback] {
        const std::shared_ptr<Backend> backend = currentBackend();
        std::filesystem::path chosen;
        switch (kind) {
        case Kind::Folder: chosen = backend->pickFolder(); break;
        case Kind::Open: chosen = backend->openFile(filters); break;
        case Kind::Save: chosen = backend->saveFile(filters); break;
        }
        callback(chosen);
        // Decremented after the callback, so outstanding still counts a dialog while its callback
        // runs.
        outstanding.fetch_sub(1, std::memory_order_acq_rel);
    });
}

} // namespace Vesk
