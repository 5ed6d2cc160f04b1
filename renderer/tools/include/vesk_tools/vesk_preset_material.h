#pragma once
// Material presets: shader parameters switched on one by one by their bits in
// enabledAttributes, a lights preset attached by name with the factors that
// place, scale and tint its lights, and the frame-interpolation switch. The
// draw-call presets name the materials; the frame state applies them.

#include <string>

#include "vesk_dl/vesk_draw_call.h"
#include "vesk_tools/vesk_preset.h"
#include "vesk_tools/vesk_preset_inspector.h"
#include "vesk_tools/vesk_preset_light.h"

namespace interop {

// The nineteen keys (not the second field, which presets never carry); a
// missing key reads as its default (specular colour (1, 1, 1), specular
// exponent and both alpha multipliers 1, the rest 0).
void to_json(nlohmann::json& j, const ExtraParams& params);
void from_json(const nlohmann::json& j, ExtraParams& params);

} // namespace interop

namespace Vesk {

class PresetMaterial : public PresetBase {
public:
    // An entry without "description" is dropped (false).
    bool readJson(const nlohmann::json& j) override;
    bool writeJson(nlohmann::json& j) const override;

    // Made with every parameter zero and no bit set.
    interop::ExtraParams description = zeroParams();
    std::string lightPresetName;
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    float lightScale = 1.0f;
    bool interpolationEnabled = true;

    static interop::ExtraParams zeroParams();
};

class PresetMaterialLibrary : public PresetLibrary<PresetMaterial> {};

class PresetMaterialLibraryInspector : public PresetLibraryInspector<PresetMaterial, PresetMaterialLibrary> {
public:
    void inspectLibrary(PresetMaterialLibrary& library, sorvo::RenderWindow window);
    // True when a control changed the selected preset in this frame; passing
    // that on to the draw-call library's cache is the caller's.
    bool inspectSelection(PresetMaterialLibrary& library, const PresetLightsLibrary& lightsLibrary);
};

} // namespace Vesk
