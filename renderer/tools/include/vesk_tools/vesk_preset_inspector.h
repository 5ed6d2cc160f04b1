#pragma once
// The editor part every preset library shares, drawn into the current ImGui
// window on the Gfx Thread: per row the rename and delete controls, and under
// the list "New preset", "Load library", "Save library" with the name popup.
// Selections are kept by name and may name a preset that is gone. Dialog
// answers arrive on the main thread in the results record, under its mutex.

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sorvo/render_interface.h"
#include "vesk_tools/vesk_file_dialog.h"
#include "vesk_tools/vesk_preset.h"

namespace Vesk {

template <typename T, typename L>
class PresetLibraryInspector {
public:
    using Iterator = typename std::map<std::string, T>::iterator;

    // Filled by the dialog callbacks (main thread); consumed by inspectBottom.
    struct FileDialogResults {
        std::recursive_mutex mutex;
        std::filesystem::path loadPath;
        std::filesystem::path savePath;
    };

    // What one row of the list reported.
    struct RowResult {
        bool enabledChanged = false;
        // Rename clicked or deletion confirmed.
        bool action = false;
    };

    PresetLibraryInspector() : fileDialogResults(std::make_shared<FileDialogResults>()) {
        std::strcpy(newPopupName, "New preset name");
        std::strcpy(deletePopupName, "Delete preset");
        nameBuffer[0] = '\0';
    }
    virtual ~PresetLibraryInspector() = default;

    // The end of one list row. True when "Rename" was clicked or the deletion
    // confirmed (the preset is erased by the next inspectBottom, as the caller
    // is walking the map).
    bool inspectPresetEnd(L& library, Iterator& preset, sorvo::RenderWindow window) {
        (void)library;
        (void)window;
        bool result = false;
        ImGui::SameLine(ImGui::GetWindowWidth() - 130.0f);
        if (ImGui::Button("Rename##preset")) {
            renameRequested = true;
            selectedPresetName = preset->first;
            copyName(preset->first);
            result = true;
        }
        ImGui::SameLine();
        if (ImGui::Button("Delete##preset")) {
            ImGui::OpenPopup(deletePopupName);
        }
        if (ImGui::BeginPopupModal(deletePopupName)) {
            ImGui::TextUnformatted("Are you sure you want to delete this preset?");
            if (ImGui::Button("OK##deletePopup")) {
                ImGui::CloseCurrentPopup();
                deletePresetName = preset->first;
                result = true;
            }
            ImGui::SameLine();
            if (ImGui::Button("Cancel##deletePopup")) {
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
        return result;
    }

    // The section under the list. True when the library was changed, loaded or
    // saved in this call.
    bool inspectBottom(L& library, sorvo::RenderWindow window, const T& newPresetTemplate) {
        (void)window;
        std::lock_guard lock(fileDialogResults->mutex);
        bool result = false;
        if (!deletePresetName.empty()) {
            library.presetMap.erase(deletePresetName);
            if (selectedPresetName == deletePresetName) {
                selectedPresetName.clear();
            }
            deletePresetName.clear();
            result = true;
        }

        ImGui::NewLine();
        const bool newPreset = ImGui::Button("New preset");
        ImGui::SameLine();
        const std::vector<FileFilter> filters = {{"JSON", "json"}};
        std::shared_ptr<FileDialogResults> results = fileDialogResults;
        if (ImGui::Button("Load library")) {
            FileDialog::getOpenFilename(filters, [results](const std::filesystem::path& path) {
                std::lock_guard resultsLock(results->mutex);
                results->loadPath = path;
            });
        }
        ImGui::SameLine();
        if (ImGui::Button("Save library")) {
            FileDialog::getSaveFilename(filters, [results](const std::filesystem::path& path) {
                std::lock_guard resultsLock(results->mutex);
                results->savePath = path;
            });
        }
        if (newPreset) {
            ImGui::OpenPopup(newPopupName);
            selectedPresetName.clear();
            nameBuffer[0] = '\0';
        }
        if (renameRequested) {
            ImGui::OpenPopup(newPopupName);
            renameRequested = false;
        }

        if (!fileDialogResults->loadPath.empty()) {
            // Read aside first: a file that is not a library leaves this one as it was.
            L loaded;
            if (loaded.load(fileDialogResults->loadPath)) {
                library.presetMap = std::move(loaded.presetMap);
            }
            fileDialogResults->loadPath.clear();
            result = true;
        }
        if (!fileDialogResults->savePath.empty()) {
            library.save(fileDialogResults->savePath);
            fileDialogResults->savePath.clear();
            result = true;
        }

        if (ImGui::BeginPopupModal(newPopupName)) {
            ImGui::InputText("##newPresetName", nameBuffer, sizeof(nameBuffer));
            const std::string typed = nameBuffer;
            const bool invalid = typed.empty();
            const bool taken = typed != selectedPresetName && library.presetMap.count(typed) != 0;
            ImGui::BeginDisabled(invalid || taken);
            if (ImGui::Button("OK")) {
                if (!selectedPresetName.empty() && typed != selectedPresetName) {
                    auto node = library.presetMap.extract(selectedPresetName);
                    if (!node.empty()) {
                        node.key() = typed;
                        library.presetMap.insert(std::move(node));
                    }
                    selectedPresetName = typed;
                    result = true;
                } else if (selectedPresetName.empty()) {
                    library.presetMap.insert_or_assign(typed, newPresetTemplate);
                    result = true;
                }
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndDisabled();
            ImGui::SameLine();
            if (ImGui::Button("Cancel")) {
                ImGui::CloseCurrentPopup();
            }
            if (invalid) {
                ImGui::TextUnformatted("Please enter a valid name.");
            } else if (taken) {
                ImGui::TextUnformatted("That name is already being used.");
            }
            ImGui::EndPopup();
        }
        return result;
    }

    char newPopupName[32];
    char deletePopupName[32];
    std::string selectedPresetName;
    // A preset whose deletion was confirmed and is still to be carried out.
    std::string deletePresetName;
    char nameBuffer[256];
    bool renameRequested = false;
    std::shared_ptr<FileDialogResults> fileDialogResults;

protected:
    // The common list row: enable checkbox, the name as a selectable that
    // selects it, and the rename and delete controls.
    RowResult inspectPresetRow(L& library, Iterator& preset, sorvo::RenderWindow window) {
        RowResult row;
        row.enabledChanged = ImGui::Checkbox("##enabled", &preset->second.enabled);
        ImGui::SameLine();
        if (ImGui::Selectable(preset->first.c_str(), preset->first == selectedPresetName,
                              ImGuiSelectableFlags_AllowItemOverlap)) {
            selectedPresetName = preset->first;
        }
        row.action = inspectPresetEnd(library, preset, window);
        return row;
    }

    // A name into nameBuffer, cut to 255 characters.
    void copyName(const std::string& name) {
        const size_t length = std::min(name.size(), sizeof(nameBuffer) - 1);
        std::memcpy(nameBuffer, name.data(), length);
        nameBuffer[length] = '\0';
    }
};

} // namespace Vesk
