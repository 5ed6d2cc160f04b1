/*
 * Stores and edits a scene preset: ambient light, eye light colors, global illumination strengths,
 * tonemapping and eye adaption values. readJson and writeJson add these fields to the base
 * preset's JSON handling, using the float3 conversions from vesk_hlsl_json.h for the colors. The
 * library inspector lists the presets. For the selected preset, it draws drag widgets that write
 * straight into the stored PresetScene.
 */
#include "vesk_tools/vesk_preset_scene.h"

#include <cfloat>

#include "vesk_tools/vesk_hlsl_json.h"

namespace Vesk {

namespace {

// Default for every color key that is absent from the JSON.
const hlsl::float3 Black = {0.0f, 0.0f, 0.0f};

} // namespace

bool PresetScene::readJson(const nlohmann::json& j) {
    // The base fields are read first and their result is returned. The scene fields below do not
    // affect that result, because each key absent from the object falls back to a default.
    const bool result = PresetBase::readJson(j);
    // With no keys present, ambient estimation is on with intensity 0.03, every color is black and
    // every other value is zero.
    estimateAmbientLight = j.value("estimateAmbientLight", true);
    ambientLightIntensity = j.value("ambientLightIntensity", 0.03f);
    ambientBaseColor = j.value("ambientBaseColor", Black);
    ambientNoGIColor = j.value("ambientNoGIColor", Black);
    eyeLightDiffuseColor = j.value("eyeLightDiffuseColor", Black);
    eyeLightSpecularColor = j.value("eyeLightSpecularColor", Black);
    giDiffuseStrength = j.value("giDiffuseStrength", 0.0f);
    giBackgroundStrength = j.value("giBackgroundStrength", 0.0f);
    tonemapExposure = j.value("tonemapExposure", 0.0f);
    tonemapWhite = j.value("tonemapWhite", 0.0f);
    tonemapBlack = j.value("tonemapBlack", 0.0f);
    minLuminance = j.value("minLuminance", 0.0f);
    luminanceRange = j.value("luminanceRange", 0.0f);
    lumaUpdateTime = j.value("lumaUpdateTime", 0.0f);
    return result;
}

bool PresetScene::writeJson(nlohmann::json& j) const {
    // Every field is written whatever its value, so a preset read back gets the stored values
    // rather than the defaults.
    const bool result = PresetBase::writeJson(j);
    j["estimateAmbientLight"] = estimateAmbientLight;
    j["ambientLightIntensity"] = ambientLightIntensity;
    j["ambientBaseColor"] = ambientBaseColor;
    j["ambientNoGIColor"] = ambientNoGIColor;
    j["eyeLightDiffuseColor"] = eyeLightDiffuseColor;
    j["eyeLightSpecularColor"] = eyeLightSpecularColor;
    j["giDiffuseStrength"] = giDiffuseStrength;
    j["giBackgroundStrength"] = giBackgroundStrength;
    j["tonemapExposure"] = tonemapExposure;
    j["tonemapWhite"] = tonemapWhite;
    j["tonemapBlack"] = tonemapBlack;
    j["minLuminance"] = minLuminance;
    j["luminanceRange"] = luminanceRange;
    j["lumaUpdateTime"] = lumaUpdateTime;
    return result;
}

void PresetSceneLibraryInspector::inspectLibrary(PresetSceneLibrary& library, sorvo::RenderWindow window) {
    // The last 64 pixels of the window are left for inspectBottom, which receives a default
    // PresetScene.
    ImGui::BeginChild("##scenePresets", ImVec2(0.0f, -64.0f));
    for (Iterator it = library.presetMap.begin(); it != library.presetMap.end(); it++) {
        ImGui::PushID(it->first.c_str());
        inspectPresetRow(library, it, window);
        ImGui::PopID();
    }
    ImGui::EndChild();
    inspectBottom(library, window, PresetScene());
}

// Returns nothing, unlike the materials inspector; edits land directly in the library's stored
// scene.
void PresetSceneLibraryInspector::inspectSelection(PresetSceneLibrary& library) {
    auto it = library.presetMap.find(selectedPresetName);
    if (selectedPresetName.empty() || it == library.presetMap.end()) {
        return;
    }
    PresetScene& scene = it->second;
    ImGui::PushID(selectedPresetName.c_str());
    ImGui::Checkbox("Estimate Ambient", &scene.estimateAmbientLight);
    // With estimation on, only the intensity is editable. The base and no-GI colors keep their
    // values and are still written to JSON while hidden.
    if (scene.estimateAmbientLight) {
        ImGui::DragFloat("Ambient Intensity", &scene.ambientLightIntensity, 0.01f, 0.0f, FLT_MAX, "%.3f");
    } else {
        // Passing &x treats x, y and z as three consecutive floats.
        ImGui::DragFloat3("Ambient Base Color", &scene.ambientBaseColor.x, 0.01f, 0.0f, 100.0f, "%.3f");
        ImGui::DragFloat3("Ambient No GI Color", &scene.ambientNoGIColor.x, 0.01f, 0.0f, 100.0f, "%.3f");
    }
    ImGui::DragFloat3("Eye Light Diffuse Color", &scene.eyeLightDiffuseColor.x, 0.01f, 0.0f, 100.0f, "%.3f");
    ImGui::DragFloat3("Eye Light Specular Color", &scene.eyeLightSpecularColor.x, 0.01f, 0.0f, 100.0f, "%.3f");
    ImGui::DragFloat("GI Diffuse Strength", &scene.giDiffuseStrength, 0.01f, 0.0f, 100.0f, "%.3f");
    ImGui::DragFloat("GI Background Strength", &scene.giBackgroundStrength, 0.01f, 0.0f, 100.0f, "%.3f");
    ImGui::DragFloat("Exposure", &scene.tonemapExposure, 0.01f, 0.0f, 20.0f, "%.3f");
    ImGui::DragFloat("White Point", &scene.tonemapWhite, 0.01f, 0.0f, 10.0f, "%.3f");
    ImGui::DragFloat("Black Level", &scene.tonemapBlack, 0.01f, 0.0f, 10.0f, "%.3f");
    // The eye adaption minimum and range accept negative values, from -20 to 20, unlike the other
    // values here.
    ImGui::DragFloat("Eye Adaption Minimum", &scene.minLuminance, 0.01f, -20.0f, 20.0f, "%.3f");
    ImGui::DragFloat("Eye Adaption Range", &scene.luminanceRange, 0.01f, -20.0f, 20.0f, "%.3f");
    ImGui::DragFloat("Eye Adaption Update Time", &scene.lumaUpdateTime, 0.01f, 0.0f, 4.0f, "%.3f");
    ImGui::PopID();
}

} // namespace Vesk
