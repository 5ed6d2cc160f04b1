#pragma once
// Copies mods the user hands over (dropped on the window or chosen in the mod
// menu) into the mods folder in two phases, so that nothing there is replaced
// before the user agrees: the start stages each mod beside its final place as
// "<final path>.new" and reports what it staged and what would be replaced;
// finishing swaps the staged files in (the replaced file kept as ".old" until
// the swap succeeded), cancelling deletes them. Accepted: ".mvm" and ".vkz"
// archives, and zip packages holding such archives plus native libraries
// (".so"), which go beside the package's first ".mvm" mod.
//
// Archives come from outside: a package's entries are installed only under
// their own bare file names (entries in folders, links, "." and "..", and
// names with separators are skipped), the bytes extracted from one package are
// capped, every file written lands directly in the mods folder, and a staged
// file is always created new (never written through a link left in its place).
// All operations run synchronously on the caller's thread (the main thread, or
// the thread that answers the overwrite prompt) and touch only the file system.
#include "morvex/version.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace morvexui {

inline constexpr const char* ManifestFilename = "mod.json";

struct ModInstaller {
    struct Installation {
        std::string mod_id;
        std::string display_name;
        morvex::Version mod_version;
        std::filesystem::path mod_file;                     // final path of the archive
        std::vector<std::filesystem::path> additional_files; // native libraries installed with it
        bool needs_overwrite_confirmation = false;
    };

    struct Result {
        std::vector<std::string> error_messages;
        std::vector<Installation> pending_installations;
    };

    // One line of the overwrite question.
    struct Confirmation {
        std::string old_mod_name;
        std::string new_mod_name;
        std::string old_mod_id;
        std::string new_mod_id;
        morvex::Version old_version;
        morvex::Version new_version;
    };

    using ProgressCallback = std::function<void(std::filesystem::path, size_t, size_t)>;

    // Stages what can be installed from the files, in order; `result` is
    // replaced. A native library among the files refuses the whole list.
    static void start_mod_installation(const std::list<std::filesystem::path>& file_paths,
                                       ProgressCallback progress_callback, Result& result);
    // Swaps every staged file of `result` into place; one message per failed swap.
    static void finish_mod_installation(const Result& result, std::vector<std::string>& errors);
    // Deletes every staged file of `result`; reports nothing.
    static void cancel_mod_installation(const Result& result, std::vector<std::string>& errors);
};

// The most bytes one package may have extracted into the mods folder.
inline constexpr uint64_t max_package_extracted_bytes = uint64_t(8) << 30;

bool is_dynamic_lib(const std::filesystem::path& path);

} // namespace morvexui
