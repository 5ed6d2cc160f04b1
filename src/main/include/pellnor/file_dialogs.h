#pragma once
// Native open-file dialogs. The requests return at once; the dialog runs on the
// main thread and the callback is called there when the user has answered.

#include <filesystem>
#include <functional>
#include <list>

namespace pellnor {

using FileDialogCallback = std::function<void(bool chosen, const std::filesystem::path& path)>;
using MultipleFileDialogCallback = std::function<void(bool chosen, const std::list<std::filesystem::path>& paths)>;

void open_file_dialog(FileDialogCallback callback);
void open_file_dialog_multiple(MultipleFileDialogCallback callback);

// Main thread: show the dialog now and call back once (false and an empty path
// or list on cancel or error).
void perform_file_dialog_operation(const FileDialogCallback& callback);
void perform_file_dialog_operation_multiple(const MultipleFileDialogCallback& callback);

} // namespace pellnor
