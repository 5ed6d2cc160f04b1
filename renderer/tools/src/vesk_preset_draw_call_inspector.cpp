// The draw-call presets editor: the list, the selected preset's key and mask
// tests and material, and new presets prepared from a picked draw call.

#include <cstring>

#include "vesk_tools/vesk_preset_draw_call.h"

namespace Vesk {

namespace {

// A row's switch for one mask test and its label, greyed while the test is off.
bool testSwitch(const char* text, DrawCallMask& mask, DrawAttribute attribute) {
    // Returns whether the checkbox was clicked this frame; the mask bit is flipped only then. The
    // label text is also pushed as the ID scope, which keeps the identically labelled checkboxes
    // of different rows apart.
    const uint64_t bit = 1ull << uint32_t(attribute);
    bool on = (mask.attribute & bit) != 0;
    ImGui::PushID(text);
    const bool changed = ImGui::Checkbox("##Checkbox", &on);
    if (changed) {
        mask.attribute = on ? (mask.attribute | bit) : (mask.attribute & ~bit);
    }
    ImGui::SameLine();
    if (on) {
        ImGui::TextUnformatted(text);
    } else {
        ImGui::TextDisabled("%s", text);
    }
    ImGui::PopID();
    return changed;
}

bool dragWord(const char* label, uint32_t& value) {
    // Drags a 32-bit word by one unit per step of mouse movement.
    return ImGui::DragScalar(label, ImGuiDataType_U32, &value, 1.0f);
}

} // namespace

PresetDrawCallLibraryInspector::PresetDrawCallLibraryInspector() { std::strcpy(windowName, "Draw call library"); }

// Prepares newPreset from a picked draw call with every test on, and leaves a flag for
// inspectLibrary to open the new-preset popup on its next run.
void PresetDrawCallLibraryInspector::promptForNew(const DrawCallKey& key) {
    newPreset.key = key;
    newPreset.mask = DrawCallMask::defaultAll();
    promptPending = true;
    // Focusing a window needs an ImGui context; without one, only the pending flag is set.
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui::SetWindowCollapsed(windowName, false);
        ImGui::SetWindowFocus(windowName);
    }
}

void PresetDrawCallLibraryInspector::inspectLibrary(PresetDrawCallLibrary& library, sorvo::RenderWindow window) {
    bool rowsChanged = false;
    // The negative height leaves 64 pixels below the list for the controls drawn by inspectBottom.
    ImGui::BeginChild("##drawCallPresets", ImVec2(0.0f, -64.0f));
    for (Iterator it = library.presetMap.begin(); it != library.presetMap.end(); it++) {
        ImGui::PushID(it->first.c_str());
        const RowResult row = inspectPresetRow(library, it, window);
        // A selection request scrolls to its row once and is then cleared.
        if (scrollToSelection && it->first == selectedPresetName) {
            ImGui::SetScrollHereY(0.0f);
            scrollToSelection = false;
        }
        rowsChanged |= row.enabledChanged || row.action;
        ImGui::PopID();
    }
    ImGui::EndChild();
    // The popup is opened after the list's child region has ended, with the selection and the
    // typed name cleared.
    if (promptPending) {
        ImGui::OpenPopup(newPopupName);
        selectedPresetName.clear();
        nameBuffer[0] = '\0';
        promptPending = false;
    }
    // An enabled toggle, a row action or a true result from inspectBottom empties the library's
    // cache, because cached matches depend on the presets. A true result also resets newPreset's
    // key.
    if (inspectBottom(library, window, newPreset)) {
        newPreset.key = DrawCallKey();
        library.clearCache();
    } else if (rowsChanged) {
        library.clearCache();
    }
}

void PresetDrawCallLibraryInspector::inspectSelection(PresetDrawCallLibrary& library,
                                                      const PresetMaterialLibrary& materials) {
    auto it = library.presetMap.find(selectedPresetName);
    if (selectedPresetName.empty() || it == library.presetMap.end()) {
        return;
    }
    PresetDrawCall& preset = it->second;
    bool changed = false;
    ImGui::PushID(selectedPresetName.c_str());

    if (testSwitch("Texture hashes", preset.mask, DrawAttribute::Texture)) {
        changed = true;
    }
    if ((preset.mask.attribute & (1ull << uint32_t(DrawAttribute::Texture))) != 0) {
        ImGui::Indent();
        // Only the first two hash slots are editable here.
        for (int slot = 0; slot < 2; slot++) {
            ImGui::PushID(slot);
            changed |= ImGui::DragScalar("Hash", ImGuiDataType_U64, &preset.key.tmemHashes[slot], 1.0f);
            ImGui::PopID();
        }
        ImGui::Unindent();
    }
    changed |= testSwitch("Combine", preset.mask, DrawAttribute::Combine);
    if ((preset.mask.attribute & (1ull << uint32_t(DrawAttribute::Combine))) != 0) {
        ImGui::SameLine();
        changed |= dragWord("##colorCombinerL", preset.key.combineL);
        ImGui::SameLine();
        changed |= dragWord("##colorCombinerH", preset.key.combineH);
    }
    changed |= testSwitch("Other mode", preset.mask, DrawAttribute::OtherMode);
    if ((preset.mask.attribute & (1ull << uint32_t(DrawAttribute::OtherMode))) != 0) {
        ImGui::SameLine();
        changed |= dragWord("##otherModeL", preset.key.otherModeL);
        ImGui::SameLine();
        changed |= dragWord("##otherModeH", preset.key.otherModeH);
    }
    changed |= testSwitch("Geometry mode", preset.mask, DrawAttribute::GeometryMode);
    if ((preset.mask.attribute & (1ull << uint32_t(DrawAttribute::GeometryMode))) != 0) {
        ImGui::SameLine();
        changed |= dragWord("##geometryMode", preset.key.geometryMode);
    }

    if (ImGui::BeginCombo("Material preset", preset.materialPresetName.c_str())) {
        if (ImGui::Selectable("Clear")) {
            preset.materialPresetName.clear();
            changed = true;
        }
        for (const auto& [name, material] : materials.presetMap) {
            const bool current = name == preset.materialPresetName;
            if (ImGui::Selectable(name.c_str(), current)) {
                preset.materialPresetName = name;
                changed = true;
            }
            if (current) {
                ImGui::SetItemDefaultFocus();
            }
        }
        ImGui::EndCombo();
    }

    bool listed = false;
    // Lists the presets whose whole key equals this one byte for byte, whatever their masks.
    const DrawCallKey key = preset.key;
    for (const auto& [name, other] : library.presetMap) {
        if (name == selectedPresetName || !(other.key == key)) {
            continue;
        }
        if (!listed) {
            ImGui::NewLine();
            ImGui::TextUnformatted("Duplicate calls:");
            ImGui::Indent();
            listed = true;
        }
        // Picking a duplicate switches the selection and ends the list for this frame.
        if (ImGui::Selectable(name.c_str())) {
            selectedPresetName = name;
            scrollToSelection = true;
            break;
        }
    }
    if (listed) {
        ImGui::Unindent();
    }
    ImGui::PopID();
    // Any edit to the key, mask or material name can change which materials a key resolves to, so
    // the cache is dropped.
    if (changed) {
        library.clearCache();
    }
}

} // namespace Vesk
