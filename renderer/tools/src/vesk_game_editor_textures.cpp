// The "Textures" tab: the loaded texture packs with the defaults of a single
// folder pack, loading packs and folders (one or several in a row), saving
// the folder pack's database, and dumping every texture the game loads.
// Dialog answers arrive in the results record on the main thread and are
// acted on here, one kind per frame.

#include <imgui.h>

#include "vesk_dl/vesk_state.h"
#include "vesk_textures/vesk_texture_cache.h"
#include "vesk_textures/vesk_texture_manager.h"
#include "vesk_tools/vesk_file_dialog.h"
#include "vesk_tools/vesk_game_editor.h"

namespace Vesk {

namespace {

namespace fs = std::filesystem;

// The only filter for pack files, shared by the single pack dialog and the repeated one.
const std::vector<FileFilter> PackFilters = {{"VKZ Files", "vkz"}};

// What the tab shows of the loaded packs, copied under the cache's lock.
struct PacksView {
    // A snapshot, so the tab can draw without holding the cache's mutex.
    std::vector<fs::path> paths;
    bool singleDirectory = false;
    ReplacementShift defaultShift = ReplacementShift::None;
    ReplacementOperation defaultOperation = ReplacementOperation::Stream;
};

// Copies the paths in load order and the database defaults under cacheMutex; the lock is released
// on return, before any widget is drawn.
PacksView viewPacks(TextureCache& cache) {
    PacksView view;
    std::lock_guard lock(cache.cacheMutex);
    const ReplacementMap& map = cache.textureMap.replacementMap;
    for (const ReplacementDirectory& directory : map.directories) {
        view.paths.push_back(directory.dirOrZipPath);
    }
    view.singleDirectory = map.singleDirectoryLoaded;
    view.defaultShift = map.database.configuration.defaultShift;
    view.defaultOperation = map.database.configuration.defaultOperation;
    return view;
}

// The combos show the snapshot's values and send a pick through the cache's setters, so the new
// value appears in the next frame's snapshot.
void drawPackDefaults(TextureCache& cache, const PacksView& packs) {
    // The defaults can be edited only when a single directory is loaded on its own; otherwise the
    // widgets are greyed out and a note explains why.
    ImGui::BeginDisabled(!packs.singleDirectory);
    static const char* const shifts[] = {"None", "Half"};
    int shift = int(packs.defaultShift);
    if (ImGui::Combo("Default Shift", &shift, shifts, 2)) {
        cache.setReplacementDefaultShift(ReplacementShift(shift));
    }
    static const char* const operations[] = {"Preload", "Stream", "Stall"};
    int operation = int(packs.defaultOperation);
    if (ImGui::Combo("Default Operation", &operation, operations, 3)) {
        cache.setReplacementDefaultOperation(ReplacementOperation(operation));
    }
    // Warns for Preload and Stall, judged by the stored value rather than one just picked this
    // frame.
    if (packs.defaultOperation != ReplacementOperation::Stream) {
        ImGui::TextUnformatted("Operation modes other than 'Stream' are not good for performance.");
        ImGui::TextUnformatted("Only set this if you know what you're doing!");
    }
    ImGui::EndDisabled();
    if (!packs.singleDirectory) {
        ImGui::TextUnformatted("Properties can only be edited when loading a texture pack as a single directory.");
    }
}

// The callback of one of the repeated requests: a chosen path joins the list,
// a cancel ends the series.
FileDialog::Callback collectDirectory(const std::shared_ptr<GameEditor::FileDialogResults>& results, bool packs) {
    // Clears the outstanding flag first so that the next frame may open the next dialog; the packs
    // argument decides which series a cancel ends.
    return [results, packs](const fs::path& path) {
        std::lock_guard lock(results->mutex);
        results->packDialogOutstanding = false;
        if (!path.empty()) {
            results->pendingDirectories.emplace_back(path);
        } else if (packs) {
            results->loadingPacks = false;
        } else {
            results->loadingDirectories = false;
        }
    };
}

// One callback per field: the member pointer picks which path of the results record a dialog
// answer fills, under the record's mutex.
template <fs::path GameEditor::FileDialogResults::*Member>
FileDialog::Callback storePath(const std::shared_ptr<GameEditor::FileDialogResults>& results) {
    return [results](const fs::path& path) {
        std::lock_guard lock(results->mutex);
        (*results).*Member = path;
    };
}

} // namespace

void GameEditor::requestNextPack(const std::shared_ptr<FileDialogResults>& results) {
    // Under results->mutex. The dialog answers on the main thread some frames
    // later; asking again meanwhile would stack dialogs.
    if (results->packDialogOutstanding) {
        return;
    }
    // Packs are asked for before folders when both series are flagged.
    if (results->loadingPacks) {
        results->packDialogOutstanding = true;
        FileDialog::getOpenFilename(PackFilters, collectDirectory(results, true));
    } else if (results->loadingDirectories) {
        results->packDialogOutstanding = true;
        FileDialog::getDirectoryPath(collectDirectory(results, false));
    }
}

void GameEditor::drawTextures(State& state) {
    auto* cache = dynamic_cast<TextureCache*>(state.external.textureCache);
    auto* manager = dynamic_cast<TextureManager*>(state.external.textureManager);
    // Both the cache and the manager must be the concrete types, or the tab shows only the note.
    if (cache == nullptr || manager == nullptr) {
        ImGui::TextUnformatted("The texture cache is not available.");
        return;
    }
    FileDialogResults& results = *fileDialogResults;
    // Held for the rest of the draw, so dialog callbacks writing into the record wait until the
    // tab is done.
    std::lock_guard lock(results.mutex);

    const PacksView packs = viewPacks(*cache);
    for (const fs::path& path : packs.paths) {
        ImGui::Text("Texture replacement path: %s", path.string().c_str());
    }
    if (!packs.paths.empty()) {
        drawPackDefaults(*cache, packs);
    }
    // An empty child that takes the free height minus 64 pixels, pushing the button rows to the
    // bottom.
    ImGui::BeginChild("##textureReplacements", ImVec2(0.0f, ImGui::GetContentRegionAvail().y - 64.0f));
    ImGui::EndChild();

    if (ImGui::Button("Load pack")) {
        FileDialog::getOpenFilename(PackFilters, storePath<&FileDialogResults::loadPackPath>(fileDialogResults));
    }
    ImGui::SameLine();
    if (ImGui::Button("Load directory")) {
        FileDialog::getDirectoryPath(storePath<&FileDialogResults::loadDirectoryPath>(fileDialogResults));
    }
    ImGui::SameLine();
    const bool saveClicked = ImGui::Button("Save directory");
    ImGui::SameLine();
    // An empty dump folder means no dumping: the button either starts dumping through a dialog or
    // stops it by setting an empty folder.
    if (manager->dumpFolder().empty()) {
        if (ImGui::Button("Start dumping textures")) {
            FileDialog::getDirectoryPath(storePath<&FileDialogResults::dumpDirectoryPath>(fileDialogResults));
        }
    } else if (ImGui::Button("Stop dumping textures")) {
        manager->setDumpFolder({});
    }

    // One action per frame: if a pack path and a dump folder are both waiting, the pack loads now
    // and the dump folder is set on the next frame.
    if (!results.loadPackPath.empty()) {
        cache->loadReplacementDirectory(ReplacementDirectory(results.loadPackPath));
        results.loadPackPath.clear();
    } else if (!results.loadDirectoryPath.empty()) {
        cache->loadReplacementDirectory(ReplacementDirectory(results.loadDirectoryPath));
        results.loadDirectoryPath.clear();
    } else if (saveClicked) {
        cache->saveReplacementDatabase();
    } else if (!results.dumpDirectoryPath.empty()) {
        // A new folder: every texture is dumped again into it.
        manager->setDumpFolder(results.dumpDirectoryPath);
        results.dumpDirectoryPath.clear();
    }

    // Removing unused entries is offered only for a single directory, the same condition that
    // allows editing the defaults.
    if (packs.singleDirectory) {
        ImGui::SameLine();
        if (ImGui::Button("Remove unused entries")) {
            cache->removeUnusedEntriesFromDatabase();
        }
    }
    if (!packs.paths.empty()) {
        ImGui::SameLine();
        if (ImGui::Button("Unload textures")) {
            cache->clearReplacementDirectories();
        }
    }

    // Starts a series: each frame asks for the next pack until a cancel clears the flag.
    if (ImGui::Button("Load packs")) {
        results.loadingPacks = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Load directories")) {
        results.loadingDirectories = true;
    }
    if (results.loadingPacks || results.loadingDirectories) {
        requestNextPack(fileDialogResults);
    } else if (!results.pendingDirectories.empty()) {
        cache->loadReplacementDirectories(results.pendingDirectories);
        results.pendingDirectories.clear();
    }
}

} // namespace Vesk
