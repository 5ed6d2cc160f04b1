/*
 * Opens native file pickers through NFD and reports the outcome to a callback. The open_ functions
 * only queue the work on the UI thread. The perform_ functions run the dialog, copy each chosen
 * path into a std::filesystem::path, free NFD's memory and then call the callback with a success
 * flag.
 */
#include "pellnor/file_dialogs.h"

#include "file_dialog/nfd.h"
#include "pellnor/ui_dispatch.h"

namespace pellnor {

void open_file_dialog(FileDialogCallback callback) {
    dispatch_on_ui_thread([callback = std::move(callback)] { perform_file_dialog_operation(callback); });
}

void open_file_dialog_multiple(MultipleFileDialogCallback callback) {
    dispatch_on_ui_thread([callback = std::move(callback)] { perform_file_dialog_operation_multiple(callback); });
}

void perform_file_dialog_operation(const FileDialogCallback& callback) {
    nfdnchar_t* chosen = nullptr;
    if (NFD_OpenDialogN(&chosen, nullptr, 0, nullptr) == NFD_OKAY) {
        // The path is built before NFD_FreePathN releases the buffer it reads from.
        std::filesystem::path path(chosen);
        NFD_FreePathN(chosen);
        callback(true, path);
        return;
    }
    // A cancelled dialog and a failed one both arrive here as false with an empty path.
    callback(false, {});
}

void perform_file_dialog_operation_multiple(const MultipleFileDialogCallback& callback) {
    const nfdpathset_t* set = nullptr;
    std::list<std::filesystem::path> paths;
    bool success = NFD_OpenDialogMultipleN(&set, nullptr, 0, nullptr) == NFD_OKAY;
    if (success) {
        nfdpathsetsize_t count = 0;
        NFD_PathSet_GetCount(set, &count);
        for (nfdpathsetsize_t i = 0; i < count; i++) {
            nfdnchar_t* path = nullptr;
            // A path that NFD fails to return is skipped, so the list can be shorter than count
            // while success stays true.
            if (NFD_PathSet_GetPathN(set, i, &path) == NFD_OKAY) {
                paths.emplace_back(path);
                NFD_PathSet_FreePathN(path);
            }
        }
        NFD_PathSet_Free(set);
    }
    callback(success, paths);
}

} // namespace pellnor
