// The lights editor: the preset list with each preset's lights as rows and as
// spheres in the 3-D view, and the selected light's controls and gizmos.

#include <cfloat>
#include <cmath>
#include <cstring>

#include "gizmos/gizmos.h"
#include "vesk_tools/vesk_preset_light.h"

namespace Vesk {

namespace {

gizmos::Vec3 toGizmo(const hlsl::float3& v) { return {v.x, v.y, v.z}; }

// The light's diffuse colour scaled to unit length; black stays black.
gizmos::Color lightColor(const interop::PointLight& light, float alpha) {
    // For example, a diffuse colour of (2, 0, 0) has length 2 and draws as (1, 0, 0), so every
    // light's marker keeps its hue at unit strength.
    const float length = hlsl::length(light.diffuseColor);
    const hlsl::float3 c = length > 0.0f ? light.diffuseColor / length : hlsl::float3{0.0f, 0.0f, 0.0f};
    return {c.x, c.y, c.z, alpha};
}

// The world radius of a marker sphere: one hundredth of the viewport height.
float markerRadius(const gizmos::Vec3& position) {
    const gizmos::Context& context = *gizmos::GetCurrentContext();
    return context.pixelsToWorldSize(position, context.appData.viewportHeight * 0.01f);
}

// A spot cone as twenty circles along the direction, widening from the light.
void drawCone(const interop::PointLight& light, float cosine, const gizmos::Color& color) {
    // Only called with negative cosines, so acos(-cosine) lies below a right angle and the tangent
    // is finite. For example, with cosine -0.5 and a direction of length 10: acos(0.5) is 60
    // degrees, tan is 1.732, and r is 2.598, so circle i sits 1.5·i units out with radius 2.598·i.
    const float r = std::tan(std::acos(-cosine)) * hlsl::length(light.direction) * 0.15f;
    gizmos::SetColor(color);
    for (int i = 0; i < 20; i++) {
        const hlsl::float3 center = light.position + light.direction * (0.15f * float(i));
        gizmos::DrawCircle(toGizmo(center), toGizmo(light.direction), r * float(i));
    }
}

} // namespace

void PresetLightsLibraryInspector::inspectLibrary(PresetLightsLibrary& library, sorvo::RenderWindow window) {
    // Sorting is enabled only while the list and its light markers are drawn.
    gizmos::PushEnableSorting(true);
    ImGui::BeginChild("##lightPresets", ImVec2(0.0f, -64.0f));
    for (Iterator it = library.presetMap.begin(); it != library.presetMap.end(); it++) {
        ImGui::PushID(it->first.c_str());
        ImGui::Checkbox("##enabled", &it->second.enabled);
        ImGui::SameLine();
        const bool open = ImGui::CollapsingHeader(it->first.c_str(), ImGuiTreeNodeFlags_AllowItemOverlap);
        inspectPresetEnd(library, it, window);
        // A preset's lights are listed, and their markers drawn, only while its header is open.
        if (open) {
            ImGui::Indent();
            inspectLights(library, it);
            ImGui::Unindent();
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    gizmos::PopEnableSorting();
    // inspectBottom is handed an empty PresetLights.
    inspectBottom(library, window, PresetLights());
}

void PresetLightsLibraryInspector::inspectLights(PresetLightsLibrary& library, Iterator& preset) {
    (void)library;
    const std::string& presetName = preset->first;
    PresetLights& lights = preset->second;
    const gizmos::AppData& app = gizmos::GetAppData();
    for (auto& [name, light] : lights.lights) {
        const gizmos::Vec3 position = toGizmo(light.description.position);
        const float radius = markerRadius(position);
        // A light is under the cursor when the cursor ray hits its marker sphere. Such markers
        // draw opaque; the others draw at half alpha.
        const bool underCursor = gizmos::Intersects(app.cursorRay, {position, radius});
        gizmos::SetColor(lightColor(light.description, underCursor ? 1.0f : 0.5f));
        gizmos::DrawSphereFilled(position, radius);
        gizmos::SetAlpha(1.0f);
        // A click on a marker selects the light and sets pickedInView. The next inspectSelection
        // pass consumes that flag by skipping its gizmo drawing once.
        if (underCursor && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            selectedPresetName = presetName;
            selectedLightName = name;
            pickedInView = true;
        }

        ImGui::PushID(name.c_str());
        ImGui::Checkbox("##enabled", &light.enabled);
        ImGui::SameLine();
        // Picking a row changes the selection without setting pickedInView, so the gizmo stays
        // available.
        if (ImGui::Selectable(name.c_str(), lightSelected(presetName, name), ImGuiSelectableFlags_AllowDoubleClick)) {
            selectedPresetName = presetName;
            selectedLightName = name;
        }
        ImGui::PopID();
    }

    if (ImGui::Button("New##light")) {
        // The counter steps before it checks, so new names start at "point_01" and the base
        // "point_00" itself is never used.
        const std::string name = nextFreeLightName(lights, "point_00");
        PresetLights::Light light;
        light.description = newLightDescription();
        // Placed 150 units from the view origin, against the view direction.
        light.description.position = {app.viewOrigin.x - 150.0f * app.viewDirection.x,
                                       app.viewOrigin.y - 150.0f * app.viewDirection.y,
                                       app.viewOrigin.z - 150.0f * app.viewDirection.z};
        lights.lights.insert_or_assign(name, light);
        selectedPresetName = presetName;
        selectedLightName = name;
    }
    const auto selected = lights.lights.find(selectedLightName);
    // Duplicate and Delete act only when the selection is a light of this preset; otherwise they
    // are drawn disabled.
    const bool editable = selectedPresetName == presetName && selected != lights.lights.end();
    ImGui::SameLine();
    ImGui::BeginDisabled(!editable);
    const bool duplicate = ImGui::Button("Duplicate##light");
    ImGui::SameLine();
    const bool remove = ImGui::Button("Delete##light");
    ImGui::EndDisabled();
    if (editable && duplicate) {
        // The copy takes the next free name after the selected one (for example, "point_03" gives
        // "point_04" or later) and becomes the selection.
        const std::string name = nextFreeLightName(lights, selectedLightName);
        const PresetLights::Light copy = selected->second;
        lights.lights.insert_or_assign(name, copy);
        selectedLightName = name;
    } else if (editable && remove) {
        // selected was looked up before the buttons, and nothing was inserted in this branch, so
        // it still refers to the light being erased.
        lights.lights.erase(selected);
        selectedPresetName.clear();
        selectedLightName.clear();
    }
}

void PresetLightsLibraryInspector::inspectSelection(PresetLightsLibrary& library) {
    if (selectedPresetName.empty() || selectedLightName.empty()) {
        return;
    }
    const auto preset = library.presetMap.find(selectedPresetName);
    if (preset == library.presetMap.end()) {
        return;
    }
    std::map<std::string, PresetLights::Light>& lights = preset->second.lights;
    auto it = lights.find(selectedLightName);
    if (it == lights.end()) {
        return;
    }
    const std::string idText = selectedPresetName + "_" + selectedLightName;

    char name[256];
    // The name is copied into a fixed 256-byte buffer each frame. ImGui therefore edits a fresh
    // copy, and the map key changes only through the rename below.
    const size_t length = std::min(it->first.size(), sizeof(name) - 1);
    std::memcpy(name, it->first.data(), length);
    name[length] = '\0';
    ImGui::InputText("Name", name, sizeof(name));
    const std::string typed = name;
    if (typed != it->first) {
        // A name already in use, or an empty name, is refused with a message, and the light keeps
        // its key.
        if (lights.count(typed) != 0) {
            ImGui::TextUnformatted("That name is already being used.");
        } else if (typed.empty()) {
            ImGui::TextUnformatted("Please enter a valid name.");
        } else {
            // Rekeying through extract and insert moves the light's node without rebuilding it. it
            // is reset to the inserted position so the edits below reach the renamed light.
            auto node = lights.extract(it);
            node.key() = typed;
            it = lights.insert(std::move(node)).position;
            selectedLightName = typed;
        }
    }

    interop::PointLight& light = it->second.description;
    ImGui::PushID(idText.c_str());
    ImGui::DragFloat3("Position", &light.position.x, 1.0f, 0.0f, 0.0f, "%.3f");
    ImGui::DragFloat3("Direction", &light.direction.x, 1.0f, 0.0f, 0.0f, "%.3f");
    ImGui::DragFloat3("Diffuse color", &light.diffuseColor.x, 0.01f, 0.0f, 0.0f, "%.3f");
    ImGui::DragFloat("Attenuation radius", &light.attenuationRadius, 1.0f, 0.0f, FLT_MAX, "%.3f");
    ImGui::DragFloat("Point radius", &light.pointRadius, 1.0f, 0.0f, FLT_MAX, "%.3f");
    ImGui::DragFloat("Spot maximum cosine", &light.spotMaxCosine, 0.005f, -1.0f, 1.0f, "%.3f");
    // The falloff's drag range stops at the current maximum cosine.
    ImGui::DragFloat("Spot falloff cosine", &light.spotFalloffCosine, 0.005f, -1.0f, light.spotMaxCosine, "%.3f");
    ImGui::DragFloat3("Specular color", &light.specularColor.x, 0.01f, 0.0f, 0.0f, "%.3f");
    ImGui::DragFloat("Shadow offset", &light.shadowOffset, 1.0f, 0.0f, FLT_MAX, "%.3f");
    ImGui::DragFloat("Attenuation exponent", &light.attenuationExponent, 0.01f, 0.0f, 256.0f, "%.3f");
    ImGui::DragFloat("Flicker intensity", &light.flickerIntensity, 0.01f, 0.0f, 1.0f, "%.3f");
    int groupBits = int(light.groupBits);
    if (ImGui::InputInt("Group bits", &groupBits, 1, 100)) {
        light.groupBits = uint32_t(groupBits);
    }
    // Keeps the falloff at or below the maximum even when the maximum was lowered past it this
    // frame. For example, if the maximum drops from 0.8 to 0.5 while the falloff is 0.7, the
    // falloff becomes 0.5.
    light.spotFalloffCosine = std::fmin(light.spotMaxCosine, light.spotFalloffCosine);

    // In the frame a marker was clicked in the view, the translation gizmo and spot visuals are
    // skipped and the flag is cleared.
    if (pickedInView) {
        pickedInView = false;
    } else {
        gizmos::SetAlpha(1.0f);
        gizmos::Vec3 position = toGizmo(light.position);
        if (gizmos::GizmoTranslation(gizmos::MakeId("GizmoPosition"), position)) {
            light.position = {position.x, position.y, position.z};
        }
        // The direction line and target are drawn only for a spot, meaning either cosine is below
        // 1; each cone is drawn only when its own cosine is negative.
        if (light.spotFalloffCosine < 1.0f || light.spotMaxCosine < 1.0f) {
            const hlsl::float3 target = light.position + light.direction;
            gizmos::DrawLine(toGizmo(light.position), toGizmo(target), 5.0f, {0.6f, 0.75f, 0.9f, 1.0f});
            gizmos::SetColor({0.9f, 0.75f, 0.6f, 1.0f});
            gizmos::DrawSphereFilled(toGizmo(target), markerRadius(toGizmo(target)));
            if (light.spotMaxCosine < 0.0f) {
                drawCone(light, light.spotMaxCosine, {1.0f, 0.6f, 0.6f, 1.0f});
            }
            if (light.spotFalloffCosine < 0.0f) {
                drawCone(light, light.spotFalloffCosine, {0.6f, 1.0f, 0.6f, 1.0f});
            }
        }
    }
    // The light's reach, always.
    const gizmos::Vec3 center = toGizmo(light.position);
    // Three spheres at falling alpha: the attenuation radius opaque, the point radius at 0.75 and
    // the shadow offset at 0.5.
    gizmos::SetColor(lightColor(light, 1.0f));
    gizmos::DrawSphere(center, light.attenuationRadius, 64);
    gizmos::SetAlpha(0.75f);
    gizmos::DrawSphere(center, light.pointRadius, 64);
    gizmos::SetAlpha(0.5f);
    gizmos::DrawSphere(center, light.shadowOffset, 64);
    ImGui::PopID();
}

} // namespace Vesk
