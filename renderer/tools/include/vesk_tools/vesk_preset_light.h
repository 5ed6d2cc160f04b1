#pragma once
// Lights presets: named sets of point lights. The frame state adds the enabled
// lights of every enabled preset to each frame, and material presets attach a
// preset's enabled lights to the draw calls they match. The editor shows the
// lights as a list and as spheres and gizmos in the game's 3-D view.

#include <map>
#include <string>

#include "vesk_dl/vesk_light_manager.h"
#include "vesk_tools/vesk_preset.h"
#include "vesk_tools/vesk_preset_inspector.h"

namespace interop {

// All twelve keys; reading gives each missing key its default (direction
// (0, -10, 0), point radius 5, group bits 1 and so on).
void to_json(nlohmann::json& j, const PointLight& light);
void from_json(const nlohmann::json& j, PointLight& light);

} // namespace interop

namespace Vesk {

class PresetLights : public PresetBase {
public:
    struct Light {
        interop::PointLight description;
        // Added to the frame, both ways, only while set.
        bool enabled = true;
    };

    // An entry without "lights" is dropped (false); each light entry needs a
    // "name" (empty ones are skipped), "description" and "enabled".
    bool readJson(const nlohmann::json& j) override;
    // A preset without lights is written without "lights".
    bool writeJson(nlohmann::json& j) const override;

    // By name, unique and never empty.
    std::map<std::string, Light> lights;
};

// The next light name after `base` that the preset does not use; never `base`
// itself. A trailing number is counted up (point_00 gives point_01, a99
// gives a100); otherwise "_000", "_001" and on are appended.
std::string nextFreeLightName(const PresetLights& preset, const std::string& base);

// What a light made by "New" holds, before its position is placed in view.
interop::PointLight newLightDescription();

class PresetLightsLibrary : public PresetLibrary<PresetLights> {};

class PresetLightsLibraryInspector : public PresetLibraryInspector<PresetLights, PresetLightsLibrary> {
public:
    // Both read the gizmo layer's data for the frame (cursor ray, view,
    // viewport), which its owner fills before the frame starts.
    void inspectLibrary(PresetLightsLibrary& library, sorvo::RenderWindow window);
    void inspectSelection(PresetLightsLibrary& library);

    // Within the preset named by selectedPresetName.
    std::string selectedLightName;
    // A light was picked in the 3-D view: the next inspectSelection draws no
    // position gizmo for one frame.
    bool pickedInView = false;

private:
    void inspectLights(PresetLightsLibrary& library, Iterator& preset);
    bool lightSelected(const std::string& presetName, const std::string& lightName) const {
        return selectedPresetName == presetName && selectedLightName == lightName;
    }
};

} // namespace Vesk
