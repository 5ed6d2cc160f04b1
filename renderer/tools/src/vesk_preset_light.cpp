/*
 * Converts point lights to and from JSON, loads and saves presets that hold named lights, and
 * makes new light names and default light settings. from_json fills missing fields with defaults.
 * PresetLights::readJson, however, needs a "lights" list whose entries each carry a name, a
 * description and an enabled flag. The lights editor calls nextFreeLightName and
 * newLightDescription when it adds or copies a light.
 */
#include "vesk_tools/vesk_preset_light.h"

#include <cctype>

#include "vesk_tools/vesk_hlsl_json.h"

namespace interop {

void to_json(nlohmann::json& j, const PointLight& light) {
    j = nlohmann::json::object();
    j["position"] = light.position;
    j["direction"] = light.direction;
    j["diffuseColor"] = light.diffuseColor;
    j["attenuationRadius"] = light.attenuationRadius;
    j["pointRadius"] = light.pointRadius;
    j["spotFalloffCosine"] = light.spotFalloffCosine;
    j["spotMaxCosine"] = light.spotMaxCosine;
    j["specularColor"] = light.specularColor;
    j["shadowOffset"] = light.shadowOffset;
    j["attenuationExponent"] = light.attenuationExponent;
    j["flickerIntensity"] = light.flickerIntensity;
    j["groupBits"] = light.groupBits;
}

void from_json(const nlohmann::json& j, PointLight& light) {
    light.position = j.value("position", float3{0.0f, 0.0f, 0.0f});
    light.direction = j.value("direction", float3{0.0f, -10.0f, 0.0f});
    light.diffuseColor = j.value("diffuseColor", float3{1.0f, 1.0f, 1.0f});
    light.attenuationRadius = j.value("attenuationRadius", 500.0f);
    light.pointRadius = j.value("pointRadius", 5.0f);
    light.spotFalloffCosine = j.value("spotFalloffCosine", 1.0f);
    light.spotMaxCosine = j.value("spotMaxCosine", 1.0f);
    light.specularColor = j.value("specularColor", float3{0.5f, 0.5f, 0.5f});
    light.shadowOffset = j.value("shadowOffset", 5.0f);
    light.attenuationExponent = j.value("attenuationExponent", 1.0f);
    light.flickerIntensity = j.value("flickerIntensity", 0.0f);
    // Read as a 64-bit number and cut to 32 bits; a missing value sets only bit 0.
    light.groupBits = uint32_t(j.value("groupBits", uint64_t(1)));
}

} // namespace interop

namespace Vesk {

bool PresetLights::readJson(const nlohmann::json& j) {
    // Returns false when "lights" is absent. A "lights" value that is not a list throws, as does
    // an entry missing its name, description or enabled flag.
    if (!PresetBase::readJson(j) || !j.contains("lights")) {
        return false;
    }
    const nlohmann::json& list = j.at("lights");
    if (!list.is_array()) {
        throw nlohmann::json::type_error::create(302, "\"lights\" must be a list", &list);
    }
    for (const nlohmann::json& entry : list) {
        const std::string name = entry.at("name").get<std::string>();
        // Entries with empty names are skipped, and a later entry with the same name replaces an
        // earlier one.
        if (name.empty()) {
            continue;
        }
        Light light;
        light.description = entry.at("description").get<interop::PointLight>();
        light.enabled = entry.at("enabled").get<bool>();
        lights.insert_or_assign(name, light);
    }
    return true;
}

bool PresetLights::writeJson(nlohmann::json& j) const {
    const bool result = PresetBase::writeJson(j);
    for (const auto& [name, light] : lights) {
        nlohmann::json entry = nlohmann::json::object();
        entry["name"] = name;
        entry["description"] = light.description;
        entry["enabled"] = light.enabled;
        // push_back turns the absent "lights" key into a list when the first light is added.
        j["lights"].push_back(std::move(entry));
    }
    return result;
}

std::string nextFreeLightName(const PresetLights& preset, const std::string& base) {
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // A base ending in a digit is counted up until the name is free. For example, "point_00" gives
    // "point_01", "a_09" gives "a_10", "x9" gives "x10" and "99" gives "100".
    if (!base.empty() && isDigit(base.back())) {
        std::string name = base;
        while (true) {
            // Count the trailing number up by one, widening it on a carry out.
            size_t i = name.size();
            while (i > 0 && name[i - 1] == '9') {
                name[--i] = '0';
            }
            if (i > 0 && isDigit(name[i - 1])) {
                name[i - 1]++;
            } else {
                name.insert(i, "1");
            }
            if (preset.lights.count(name) == 0) {
                return name;
            }
        }
    }
    // Otherwise a three-digit suffix counts up from zero, so "lamp" tries "lamp_000", then
    // "lamp_001", and so on; numbers past 999 simply grow longer.
    for (uint32_t n = 0;; n++) {
        std::string digits = std::to_string(n);
        if (digits.size() < 3) {
            digits.insert(0, 3 - digits.size(), '0');
        }
        const std::string name = base + "_" + digits;
        if (preset.lights.count(name) == 0) {
            return name;
        }
    }
}

// Position is left as the type's default; callers place the light themselves.
interop::PointLight newLightDescription() {
    interop::PointLight light;
    light.direction = {0.0f, -1.0f, 0.0f};
    light.diffuseColor = {1.0f, 1.0f, 1.0f};
    light.attenuationRadius = 500.0f;
    light.pointRadius = 15.0f;
    light.spotFalloffCosine = 1.0f;
    light.spotMaxCosine = 1.0f;
    light.specularColor = {0.5f, 0.5f, 0.5f};
    light.shadowOffset = 5.0f;
    light.attenuationExponent = 1.0f;
    light.flickerIntensity = 0.0f;
    light.groupBits = 1;
    return light;
}

} // namespace Vesk
