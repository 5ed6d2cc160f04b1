#include "mods_folder.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

extern char** environ;

namespace morvexui {

void open_folder_in_file_manager(const std::filesystem::path& folder) {
    std::string program = "xdg-open";
    std::string argument = folder.string();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return;
    // Reaped in the background so the opener never lingers as a zombie.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
}

} // namespace morvexui
