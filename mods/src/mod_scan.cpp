/*
 * Rebuilds the set of opened mods from a folder and from mods held in memory. Folder entries are
 * opened in name order, each matched to a container type by extension or treated as a loose
 * folder. Memory mods are then opened only for ids the folder did not supply. Open failures are
 * collected rather than stopping the scan.
 */
#include <algorithm>
#include <cstdio>

#include "morvex_mods/mod_context.h"

namespace morvex::mods {
namespace {

// The folder's entries sorted by name; a missing or unreadable folder lists nothing.
std::vector<std::filesystem::directory_entry> sorted_entries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return entries;
}

} // namespace

std::vector<ModOpenErrorDetails> ModContext::scan_mod_folder(const std::filesystem::path& mod_folder) {
    std::vector<ModOpenErrorDetails> failures;
    // Nothing is rescanned while mods are loaded, and the caller gets no failures.
    if (refuse_while_loaded("scan the mods folder")) {
        return failures;
    }
    // All mods are closed first, so each scan starts from nothing.
    close_mods();
    for (const std::filesystem::directory_entry& entry : sorted_entries(mod_folder)) {
        const std::filesystem::path& path = entry.path();
        std::error_code error;
        const ModContainerType* container = nullptr;
        // Loose folders take an empty content type list, which means every registered type, and
        // must carry a manifest.
        static const ModContainerType loose_folder{{}, true};
        if (entry.is_regular_file(error)) {
            // The extension includes its dot, as in ".zip". Unknown extensions and entries whose
            // type cannot be read are skipped.
            auto found = container_types_.find(path.extension().string());
            container = found == container_types_.end() ? nullptr : &found->second;
        } else if (entry.is_directory(error)) {
            container = &loose_folder;
        }
        if (container == nullptr) {
            std::printf("Skipping non-mod %s%s\n", path.stem().c_str(), path.extension().c_str());
            continue;
        }
        std::printf("Opening mod %s\n", path.stem().c_str());
        std::string error_param;
        ModOpenError result =
            open_mod_from_path(path, error_param, container->supported_content_types, container->requires_manifest);
        if (result != ModOpenError::Good) {
            failures.push_back({path, result, std::move(error_param)});
        }
    }

    // A mod of the folder wins over one held in memory with the same id. Memory
    // mods are opened in id order, so the outcome does not depend on hashing.
    std::vector<std::pair<std::string, std::span<const uint8_t>>> embedded(embedded_mod_bytes_.begin(),
                                                                          embedded_mod_bytes_.end());
    std::sort(embedded.begin(), embedded.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [mod_id, bytes] : embedded) {
        if (opened_mods_by_id_.contains(mod_id)) {
            continue;
        }
        std::string error_param;
        // Memory mods check every content type and must carry a manifest.
        ModOpenError result = open_mod_from_memory(bytes, error_param, {}, true);
        if (result != ModOpenError::Good) {
            failures.push_back({mod_id, result, std::move(error_param)});
        }
    }
    return failures;
}

} // namespace morvex::mods
