/*
 * Converts material extra parameters to and from JSON, and loads and saves material presets that
 * pair them with light-preset settings. to_json and from_json cover the same nineteen fields, so
 * every written field is read back, and missing fields take defaults on read.
 * PresetMaterial::readJson requires a "description" value and fills absent light settings with
 * defaults. writeJson writes every field after the enabled flag.
 */
#include "vesk_tools/vesk_preset_material.h"

#include "vesk_tools/vesk_hlsl_json.h"

namespace interop {

void to_json(nlohmann::json& j, const ExtraParams& params) {
    j = nlohmann::json::object();
    j["rspLightDiffuseMix"] = params.rspLightDiffuseMix;
    j["ignoreNormalFactor"] = params.ignoreNormalFactor;
    j["uvDetailScale"] = params.uvDetailScale;
    j["reflectionFactor"] = params.reflectionFactor;
    j["reflectionFresnelFactor"] = params.reflectionFresnelFactor;
    j["roughnessFactor"] = params.roughnessFactor;
    j["refractionFactor"] = params.refractionFactor;
    j["shadowCatcherFactor"] = params.shadowCatcherFactor;
    j["specularColor"] = params.specularColor;
    j["specularExponent"] = params.specularExponent;
    j["solidAlphaMultiplier"] = params.solidAlphaMultiplier;
    j["shadowAlphaMultiplier"] = params.shadowAlphaMultiplier;
    j["depthOrderBias"] = params.depthOrderBias;
    j["depthDecalBias"] = params.depthDecalBias;
    j["shadowRayBias"] = params.shadowRayBias;
    j["selfLight"] = params.selfLight;
    j["lightGroupMaskBits"] = params.lightGroupMaskBits;
    j["diffuseColorMix"] = params.diffuseColorMix;
    j["enabledAttributes"] = params.enabledAttributes;
}

void from_json(const nlohmann::json& j, ExtraParams& params) {
    // Anything but an object throws, so a description saved as a list or a number is rejected
    // rather than defaulted.
    if (!j.is_object()) {
        throw nlohmann::json::type_error::create(302, "a material description must be an object", &j);
    }
    params.rspLightDiffuseMix = j.value("rspLightDiffuseMix", 0.0f);
    params.ignoreNormalFactor = j.value("ignoreNormalFactor", 0.0f);
    params.uvDetailScale = j.value("uvDetailScale", 0.0f);
    params.reflectionFactor = j.value("reflectionFactor", 0.0f);
    params.reflectionFresnelFactor = j.value("reflectionFresnelFactor", 0.0f);
    params.roughnessFactor = j.value("roughnessFactor", 0.0f);
    params.refractionFactor = j.value("refractionFactor", 0.0f);
    params.shadowCatcherFactor = j.value("shadowCatcherFactor", 0.0f);
    // Missing fields default to zero, except specularColor, specularExponent and the two alpha
    // multipliers, which default to one.
    params.specularColor = j.value("specularColor", float3{1.0f, 1.0f, 1.0f});
    params.specularExponent = j.value("specularExponent", 1.0f);
    params.solidAlphaMultiplier = j.value("solidAlphaMultiplier", 1.0f);
    params.shadowAlphaMultiplier = j.value("shadowAlphaMultiplier", 1.0f);
    params.depthOrderBias = j.value("depthOrderBias", 0.0f);
    params.depthDecalBias = j.value("depthDecalBias", 0.0f);
    params.shadowRayBias = j.value("shadowRayBias", 0.0f);
    params.selfLight = j.value("selfLight", float3{0.0f, 0.0f, 0.0f});
    // Both bit fields are read as 64-bit numbers and cut to 32 bits.
    params.lightGroupMaskBits = uint32_t(j.value("lightGroupMaskBits", uint64_t(0)));
    params.diffuseColorMix = j.value("diffuseColorMix", float4{0.0f, 0.0f, 0.0f, 0.0f});
    params.enabledAttributes = uint32_t(j.value("enabledAttributes", uint64_t(0)));
}

} // namespace interop

namespace Vesk {

interop::ExtraParams PresetMaterial::zeroParams() {
    interop::ExtraParams params;
    params.specularColor = {0.0f, 0.0f, 0.0f};
    params.selfLight = {0.0f, 0.0f, 0.0f};
    params.diffuseColorMix = {0.0f, 0.0f, 0.0f, 0.0f};
    return params;
}

bool PresetMaterial::readJson(const nlohmann::json& j) {
    // Returns false when "description" is absent; enabled has already been read by then.
    if (!PresetBase::readJson(j) || !j.contains("description")) {
        return false;
    }
    // Parsed into a local first, so a throwing from_json leaves description unchanged.
    interop::ExtraParams params = zeroParams();
    interop::from_json(j.at("description"), params);
    description = params;
    lightPresetName = j.value("lightPresetName", std::string());
    lightPrimColorTint = j.value("lightPrimColorTint", 0.0f);
    lightPrimAlphaAttenuation = j.value("lightPrimAlphaAttenuation", 0.0f);
    lightEnvColorTint = j.value("lightEnvColorTint", 0.0f);
    lightEnvAlphaAttenuation = j.value("lightEnvAlphaAttenuation", 0.0f);
    // Missing light settings read as zero, except lightScale, which defaults to one, and
    // interpolation, which defaults to on.
    lightScale = j.value("lightScale", 1.0f);
    interpolationEnabled = j.value("interpolationEnabled", true);
    return true;
}

bool PresetMaterial::writeJson(nlohmann::json& j) const {
    const bool result = PresetBase::writeJson(j);
    j["description"] = description;
    j["lightPresetName"] = lightPresetName;
    j["lightPrimColorTint"] = lightPrimColorTint;
    j["lightPrimAlphaAttenuation"] = lightPrimAlphaAttenuation;
    j["lightEnvColorTint"] = lightEnvColorTint;
    j["lightEnvAlphaAttenuation"] = lightEnvAlphaAttenuation;
    j["lightScale"] = lightScale;
    j["interpolationEnabled"] = interpolationEnabled;
    return result;
}

} // namespace Vesk
