#pragma once
// Shows a folder in the desktop's file manager.
#include <filesystem>

namespace morvexui {

// Starts "xdg-open" with the folder as its one argument, found on the PATH and
// run without a shell (the path is never parsed as a command); returns at
// once. Whether it succeeds is not reported.
void open_folder_in_file_manager(const std::filesystem::path& folder);

} // namespace morvexui
