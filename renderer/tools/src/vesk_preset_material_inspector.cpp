// The materials editor: the preset list and the selected material's
// parameter rows, lights preset and interpolation switch.

#include <cfloat>
#include <cstddef>

#include "vesk_tools/vesk_preset_material.h"

namespace Vesk {

namespace {

// Selects which ImGui widget parameterControl draws for a row and how the bytes at the row's
// offset are read: Float, Float3 and Float4 as arrays of 1, 3 or 4 floats, and Integer as one int.
enum class Control { Float, Float3, Float4, Integer };

// One editable parameter of the record, switched by its bit.
struct ParameterRow {
    // Shown as the row's text and also pushed as its ImGui ID, so labels must differ between rows.
    const char* label;
    // Byte offset of the edited member inside interop::ExtraParams; parameterControl adds it to
    // the record's address.
    size_t offset;
    // Bit index into enabledAttributes; the checkbox toggles 1u << bit, so the index must stay
    // below 32.
    uint32_t bit;
    Control control;
    // Drag speed and clamp range for the float widgets; the Integer control ignores all three.
    float speed;
    float minimum;
    float maximum;
};

// inspectSelection draws the rows in this order. Each row's bit is its own switch, so two rows
// given the same bit would switch on and off together.
constexpr ParameterRow ParameterRows[] = {
    {"Ignore normal factor", offsetof(interop::ExtraParams, ignoreNormalFactor), 0, Control::Float, 1.0f, 0.0f, 1.0f},
    {"UV detail scale", offsetof(interop::ExtraParams, uvDetailScale), 1, Control::Float, 0.01f, -50.0f, 50.0f},
    {"Reflection factor", offsetof(interop::ExtraParams, reflectionFactor), 2, Control::Float, 0.01f, 0.0f, 1.0f},
    {"Reflection fresnel factor", offsetof(interop::ExtraParams, reflectionFresnelFactor), 3, Control::Float, 0.01f,
     0.0f, 1.0f},
    {"Roughness factor", offsetof(interop::ExtraParams, roughnessFactor), 4, Control::Float, 0.001f, 0.0f, 1.0f},
    {"Refraction factor", offsetof(interop::ExtraParams, refractionFactor), 5, Control::Float, 0.01f, 0.0f, 2.0f},
    {"Shadow catcher factor", offsetof(interop::ExtraParams, shadowCatcherFactor), 6, Control::Float, 0.01f, 0.0f,
     1.0f},
    {"Specular color", offsetof(interop::ExtraParams, specularColor), 7, Control::Float3, 0.01f, 0.0f, 100.0f},
    {"Specular exponent", offsetof(interop::ExtraParams, specularExponent), 8, Control::Float, 0.1f, 0.0f, 1000.0f},
    {"Solid alpha multiplier", offsetof(interop::ExtraParams, solidAlphaMultiplier), 9, Control::Float, 0.01f, 0.0f,
     10.0f},
    {"Shadow alpha multiplier", offsetof(interop::ExtraParams, shadowAlphaMultiplier), 10, Control::Float, 0.01f,
     0.0f, 10.0f},
    {"Depth order bias", offsetof(interop::ExtraParams, depthOrderBias), 11, Control::Float, 0.01f, -10000.0f,
     10000.0f},
    {"Depth decal bias", offsetof(interop::ExtraParams, depthDecalBias), 18, Control::Float, 0.01f, 0.0f, 1000.0f},
    {"Shadow ray bias", offsetof(interop::ExtraParams, shadowRayBias), 13, Control::Float, 1.0f, 0.0f, 1000.0f},
    {"Self light", offsetof(interop::ExtraParams, selfLight), 14, Control::Float3, 0.01f, 0.0f, 10.0f},
    {"Diffuse color mix", offsetof(interop::ExtraParams, diffuseColorMix), 16, Control::Float4, 0.01f, 0.0f, 1.0f},
    {"Light group mask bits", offsetof(interop::ExtraParams, lightGroupMaskBits), 15, Control::Integer, 0.0f, 0.0f,
     0.0f},
};

// A text followed by a drag field with a hidden label.
struct LightSettingRow {
    const char* text;
    const char* field;
    // Pointer to the PresetMaterial float that the row edits, applied to the selected material
    // with .*; every row drags from 0 up to its maximum.
    float PresetMaterial::*value;
    float speed;
    float maximum;
};

// Drawn only when the material names a light preset; the FLT_MAX maximum leaves light scale
// unbounded above.
constexpr LightSettingRow LightSettingRows[] = {
    {"Light scale", "##lightScale", &PresetMaterial::lightScale, 0.5f, FLT_MAX},
    {"Light prim color tint", "##lightPrimColorTint", &PresetMaterial::lightPrimColorTint, 0.01f, 1.0f},
    {"Light prim alpha attenuation", "##lightPrimAlphaAttenuation", &PresetMaterial::lightPrimAlphaAttenuation, 0.01f,
     1.0f},
    {"Light env color tint", "##lightEnvColorTint", &PresetMaterial::lightEnvColorTint, 0.01f, 1.0f},
    {"Light env alpha attenuation", "##lightEnvAlphaAttenuation", &PresetMaterial::lightEnvAlphaAttenuation, 0.01f,
     1.0f},
};

// Returns true when the widget changed the value this frame. Every widget uses the hidden label
// "##value", which stays unique only because the caller pushes the row's label as an ID first.
bool parameterControl(const ParameterRow& row, interop::ExtraParams& params) {
    // The cast in each case below must match the member's real type at this offset.
    void* field = reinterpret_cast<uint8_t*>(&params) + row.offset;
    switch (row.control) {
    case Control::Float:
        return ImGui::DragFloat("##value", static_cast<float*>(field), row.speed, row.minimum, row.maximum, "%.3f");
    case Control::Float3:
        return ImGui::DragFloat3("##value", static_cast<float*>(field), row.speed, row.minimum, row.maximum, "%.3f");
    case Control::Float4:
        return ImGui::DragFloat4("##value", static_cast<float*>(field), row.speed, row.minimum, row.maximum, "%.3f");
    // Integer rows step by 1 with the small buttons and by 100 with the fast step.
    case Control::Integer: return ImGui::InputInt("##value", static_cast<int*>(field), 1, 100);
    }
    // Reached only for a control value outside the enum, and reports no change.
    return false;
}

} // namespace

void PresetMaterialLibraryInspector::inspectLibrary(PresetMaterialLibrary& library, sorvo::RenderWindow window) {
    // The negative height fills the window except its last 64 pixels, which stay free for the
    // inspectBottom controls drawn after EndChild.
    ImGui::BeginChild("##materialPresets", ImVec2(0.0f, -64.0f));
    for (Iterator it = library.presetMap.begin(); it != library.presetMap.end(); it++) {
        // The preset name scopes the IDs of the row's widgets, so identical widgets in different
        // rows do not clash.
        ImGui::PushID(it->first.c_str());
        inspectPresetRow(library, it, window);
        ImGui::PopID();
    }
    ImGui::EndChild();
    // The bottom controls receive a default-constructed PresetMaterial.
    inspectBottom(library, window, PresetMaterial());
}

bool PresetMaterialLibraryInspector::inspectSelection(PresetMaterialLibrary& library,
                                                      const PresetLightsLibrary& lightsLibrary) {
    auto it = library.presetMap.find(selectedPresetName);
    // Draws nothing and reports no change when no name is selected or the selected name is no
    // longer in the library, for example after that preset was removed.
    if (selectedPresetName.empty() || it == library.presetMap.end()) {
        return false;
    }
    PresetMaterial& material = it->second;
    interop::ExtraParams& params = material.description;
    bool changed = false;
    ImGui::PushID(selectedPresetName.c_str());
    for (const ParameterRow& row : ParameterRows) {
        ImGui::PushID(row.label);
        // For the specular color row, bit 7 gives mask 0x80: ticking ORs 0x80 into
        // enabledAttributes, and unticking clears only that bit, so other rows keep their
        // switches.
        const uint32_t mask = 1u << row.bit;
        bool on = (params.enabledAttributes & mask) != 0;
        // Checkbox writes the new state into on before the branch below, so a row that was just
        // ticked shows its control in the same frame.
        if (ImGui::Checkbox("", &on)) {
            params.enabledAttributes = on ? (params.enabledAttributes | mask) : (params.enabledAttributes & ~mask);
            changed = true;
        }
        ImGui::SameLine();
        // A row that is switched off keeps its stored value but shows only greyed text, so the
        // value cannot be edited until the bit is set again.
        if (on) {
            ImGui::TextUnformatted(row.label);
            ImGui::SameLine();
            changed |= parameterControl(row, params);
        } else {
            ImGui::TextDisabled("%s", row.label);
        }
        ImGui::PopID();
    }

    ImGui::NewLine();
    if (ImGui::BeginCombo("Light preset", material.lightPresetName.c_str())) {
        // Clearing the name also hides the light setting rows below.
        if (ImGui::Selectable("Clear")) {
            material.lightPresetName.clear();
            changed = true;
        }
        for (const auto& [name, lights] : lightsLibrary.presetMap) {
            const bool current = name == material.lightPresetName;
            if (ImGui::Selectable(name.c_str(), current)) {
                material.lightPresetName = name;
                changed = true;
            }
            // Gives keyboard focus to the current entry when the list opens.
            if (current) {
                ImGui::SetItemDefaultFocus();
            }
        }
        ImGui::EndCombo();
    }
    if (!material.lightPresetName.empty()) {
        for (const LightSettingRow& row : LightSettingRows) {
            ImGui::TextUnformatted(row.text);
            ImGui::SameLine();
            changed |= ImGui::DragFloat(row.field, &(material.*row.value), row.speed, 0.0f, row.maximum, "%.3f");
        }
    }
    ImGui::TextUnformatted("Interpolation");
    ImGui::SameLine();
    changed |= ImGui::Checkbox("##enabled", &material.interpolationEnabled);
    ImGui::PopID();
    // True if any checkbox, drag, input or combo choice changed the material this frame.
    return changed;
}

} // namespace Vesk
