/*
 * Fills in each game draw call's extra shading parameters before the frame is drawn.
 * applyMaterials walks every framebuffer pair, projection and game call. For each call it resets
 * the parameters from the call's other-mode depth bits. When developer tools are attached, it then
 * lays each matched material over those parameters field by field and appends the material's
 * lights, placed and tinted for that call, to the shared point-light list. Each call's final
 * parameters are appended to drawData's extraParams in walk order, and perspective projections may
 * then get an estimated sun light.
 */
#include "vesk_dl/vesk_state.h"

namespace Vesk {

namespace {

// The bit of each material field in a material's enabledAttributes.
namespace Attribute {
constexpr uint32_t IgnoreNormalFactor = 0;
constexpr uint32_t UVDetailScale = 1;
constexpr uint32_t ReflectionFactor = 2;
constexpr uint32_t ReflectionFresnelFactor = 3;
constexpr uint32_t RoughnessFactor = 4;
constexpr uint32_t RefractionFactor = 5;
constexpr uint32_t ShadowCatcherFactor = 6;
constexpr uint32_t SpecularColor = 7;
constexpr uint32_t SpecularExponent = 8;
constexpr uint32_t SolidAlphaMultiplier = 9;
constexpr uint32_t ShadowAlphaMultiplier = 10;
constexpr uint32_t DepthOrderBias = 11;
constexpr uint32_t ShadowRayBias = 13;
constexpr uint32_t SelfLight = 14;
constexpr uint32_t LightGroupMaskBits = 15;
constexpr uint32_t DiffuseColorMix = 16;
constexpr uint32_t RSPLightDiffuseMix = 17;
constexpr uint32_t DepthDecalBias = 18;
} // namespace Attribute

// Builds the baseline every call starts from: multipliers and scales at 1, added effects at 0, a
// mid-grey specular with exponent 5, and all light groups enabled. The RSP light diffuse mix is
// used only when the state's switch is on; otherwise it is 0.
interop::ExtraParams defaultExtraParams(const DrawCall& call, bool diffuseMixEnabled, float diffuseMix) {
    interop::ExtraParams params;
    params.rspLightDiffuseMix = diffuseMixEnabled ? diffuseMix : 0.0f;
    params.ignoreNormalFactor = 0.0f;
    params.uvDetailScale = 1.0f;
    params.reflectionFactor = 0.0f;
    params.reflectionFresnelFactor = 1.0f;
    params.roughnessFactor = 0.0f;
    params.refractionFactor = 0.0f;
    params.shadowCatcherFactor = 0.0f;
    params.specularColor = {0.5f, 0.5f, 0.5f};
    params.specularExponent = 5.0f;
    params.solidAlphaMultiplier = 1.0f;
    params.shadowAlphaMultiplier = 1.0f;
    params.depthOrderBias = 0.0f;
    params.depthDecalBias = 0.0f;
    params.shadowRayBias = 1.0f;
    params.selfLight = {0.0f, 0.0f, 0.0f};
    params.lightGroupMaskBits = 0xFFFFFFFF;
    params.diffuseColorMix = {0.0f, 0.0f, 0.0f, 0.0f};
    const uint32_t l = call.otherMode.L;
    // Decal depth (both Z-mode bits) draws slightly in front; a call without
    // depth compare or update lights itself and takes no scene light.
    if (((l >> 10) & 3) == 3) {
        // Because of the else-if, a call with both Z-mode bits set takes the decal biases and
        // never the self-light case, whatever its other depth bits hold.
        params.depthOrderBias = 0.02f;
        params.depthDecalBias = 0.02f;
    } else if (((l >> 4) & 3) == 0) {
        params.selfLight = {1.0f, 1.0f, 1.0f};
        params.lightGroupMaskBits = 0;
    }
    return params;
}

// Copies only the fields whose bit is set in material.enabledAttributes, leaving the defaults or
// an earlier material's values everywhere else. Example: enabledAttributes 0x90 has bits 4 and 7
// set, so only roughnessFactor and specularColor change.
void applyMaterial(interop::ExtraParams& params, const interop::ExtraParams& material) {
    const uint32_t enabled = material.enabledAttributes;
    const auto on = [enabled](uint32_t bit) { return ((enabled >> bit) & 1) != 0; };
    if (on(Attribute::IgnoreNormalFactor)) params.ignoreNormalFactor = material.ignoreNormalFactor;
    if (on(Attribute::UVDetailScale)) params.uvDetailScale = material.uvDetailScale;
    if (on(Attribute::ReflectionFactor)) params.reflectionFactor = material.reflectionFactor;
    if (on(Attribute::ReflectionFresnelFactor)) params.reflectionFresnelFactor = material.reflectionFresnelFactor;
    if (on(Attribute::RoughnessFactor)) params.roughnessFactor = material.roughnessFactor;
    if (on(Attribute::RefractionFactor)) params.refractionFactor = material.refractionFactor;
    if (on(Attribute::ShadowCatcherFactor)) params.shadowCatcherFactor = material.shadowCatcherFactor;
    if (on(Attribute::SpecularColor)) params.specularColor = material.specularColor;
    if (on(Attribute::SpecularExponent)) params.specularExponent = material.specularExponent;
    if (on(Attribute::SolidAlphaMultiplier)) params.solidAlphaMultiplier = material.solidAlphaMultiplier;
    if (on(Attribute::ShadowAlphaMultiplier)) params.shadowAlphaMultiplier = material.shadowAlphaMultiplier;
    if (on(Attribute::DepthOrderBias)) params.depthOrderBias = material.depthOrderBias;
    if (on(Attribute::DepthDecalBias)) params.depthDecalBias = material.depthDecalBias;
    if (on(Attribute::ShadowRayBias)) params.shadowRayBias = material.shadowRayBias;
    if (on(Attribute::SelfLight)) params.selfLight = material.selfLight;
    if (on(Attribute::LightGroupMaskBits)) params.lightGroupMaskBits = material.lightGroupMaskBits;
    if (on(Attribute::DiffuseColorMix)) params.diffuseColorMix = material.diffuseColorMix;
    if (on(Attribute::RSPLightDiffuseMix)) params.rspLightDiffuseMix = material.rspLightDiffuseMix;
}

// 1 + (value - 1) x factor, or 1 when the factor is not above 0.
float tint(float value, float factor) { return factor > 0.0f ? 1.0f + (value - 1.0f) * factor : 1.0f; }

// A material's light placed at the call's model position and tinted by the
// call's primitive and environment colours.
interop::PointLight materialLight(const interop::PointLight& preset, const MaterialMatch& material,
                                  const DrawCall& call, const DrawData& data) {
    interop::PointLight light = preset;
    hlsl::float3 translation = {0.0f, 0.0f, 0.0f};
    // The light is offset by the translation of the call's highest model matrix. When that index
    // lies past the world transform list, no offset is added.
    if (call.maxModelMatrix < data.worldTransforms.size()) {
        const interop::float4x4& world = data.worldTransforms[call.maxModelMatrix];
        translation = {world[3][0], world[3][1], world[3][2]};
    }
    // The preset position is scaled by lightScale about the model origin before translating, so a
    // scale of 2 moves a preset at (1,0,0) to two units from the model.
    light.position = {preset.position.x * material.lightScale + translation.x,
                      preset.position.y * material.lightScale + translation.y,
                      preset.position.z * material.lightScale + translation.z};
    const float prim[3] = {call.primColor[0], call.primColor[1], call.primColor[2]};
    const float env[3] = {call.envColor[0], call.envColor[1], call.envColor[2]};
    float* diffuse[3] = {&light.diffuseColor.x, &light.diffuseColor.y, &light.diffuseColor.z};
    float* specular[3] = {&light.specularColor.x, &light.specularColor.y, &light.specularColor.z};
    for (int i = 0; i < 3; i++) {
        // Example: a primitive red of 0.5 with lightPrimColorTint 1 gives 0.5, and an environment
        // red of 1 gives 1 for any factor, so both red light colours are halved. A tint factor of
        // 0 leaves the channel unchanged.
        const float factor = tint(prim[i], material.lightPrimColorTint) * tint(env[i], material.lightEnvColorTint);
        *diffuse[i] *= factor;
        *specular[i] *= factor;
    }
    // The radius scales with lightScale too and with the two alphas in the same tint form. For
    // example, a primitive alpha of 0 with attenuation factor 1 makes the radius 0.
    light.attenuationRadius *= material.lightScale * tint(call.primColor[3], material.lightPrimAlphaAttenuation) *
                               tint(call.envColor[3], material.lightEnvAlphaAttenuation);
    return light;
}

} // namespace

void State::applyMaterials(Workload& work) {
    DrawData& data = work.drawData();
    DeveloperToolsServices* tools = external.developerTools;
    if (tools != nullptr) {
        // The tools get the point-light list before any material light is appended, so material
        // lights follow whatever it holds after this call.
        tools->presetLights(data.pointLights);
    }
    std::vector<MaterialMatch> matches;
    for (uint32_t p = 0; p < work.framebufferPairCount(); p++) {
        FramebufferPair& pair = work.framebufferPair(p);
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            for (uint32_t c = 0; c < projection.gameCallCount; c++) {
                GameCall& gameCall = projection.gameCalls[c];
                DrawCall& call = gameCall.callDesc;
                // Overwrites whatever extraParams the call held, so its result depends only on
                // this call and its matches.
                call.extraParams = defaultExtraParams(call, rspLightDiffuseMixEnabled, rspLightDiffuseMix);
                if (tools != nullptr) {
                    tools->findMaterials(call, data, matches);
                    // Matches apply in the order they were found, so a later match overrides
                    // fields and interpolationEnabled set by an earlier one.
                    for (const MaterialMatch& material : matches) {
                        applyMaterial(call.extraParams, material.params);
                        gameCall.interpolationEnabled = material.interpolationEnabled;
                        for (const interop::PointLight& light : material.lights) {
                            data.pointLights.push_back(materialLight(light, material, call, data));
                        }
                    }
                }
                // Pushed once per visited call, with or without tools, so extraParams has one
                // entry per call in walk order.
                data.extraParams.push_back(call.extraParams);
            }
            // Added after the projection's own calls, only for perspective projections and only
            // while the sun light is enabled.
            if (projection.type == Projection::Type::Perspective && sunLightEnabled) {
                projection.addPointLight(projection.lightManager.estimatedSunLight(sunLightIntensity, sunLightDistance));
            }
        }
    }
}

} // namespace Vesk
