#pragma once
// Scene presets: estimated or fixed ambient light, the light the camera
// carries, global-illumination strengths, tone mapping and eye adaptation. The
// constructor's values are the scene parameters the renderer works with.

#include "hlsl/vector.h"
#include "vesk_tools/vesk_preset.h"
#include "vesk_tools/vesk_preset_inspector.h"

namespace Vesk {

class PresetScene : public PresetBase {
public:
    // Every field is read, a missing key giving the reading default, which for
    // most fields is 0 rather than the constructor's value.
    bool readJson(const nlohmann::json& j) override;
    bool writeJson(nlohmann::json& j) const override;

    bool estimateAmbientLight = true;
    float ambientLightIntensity = 0.03f;
    hlsl::float3 ambientBaseColor = {0.03f, 0.03f, 0.03f};
    hlsl::float3 ambientNoGIColor = {0.03f, 0.03f, 0.03f};
    hlsl::float3 eyeLightDiffuseColor = {0.008f, 0.008f, 0.008f};
    hlsl::float3 eyeLightSpecularColor = {0.004f, 0.004f, 0.004f};
    float giDiffuseStrength = 1.5f;
    float giBackgroundStrength = 0.5f;
    float tonemapExposure = 0.35f;
    float tonemapWhite = 1.05f;
    float tonemapBlack = 0.0f;
    float minLuminance = 0.3f;
    float luminanceRange = 0.0f;
    float lumaUpdateTime = 1.1f;
};

class PresetSceneLibrary : public PresetLibrary<PresetScene> {};

class PresetSceneLibraryInspector : public PresetLibraryInspector<PresetScene, PresetSceneLibrary> {
public:
    void inspectLibrary(PresetSceneLibrary& library, sorvo::RenderWindow window);
    // The selected preset's controls; nothing when none is selected.
    void inspectSelection(PresetSceneLibrary& library);
};

} // namespace Vesk
