// Scene, material and lights presets: their defaults, what reading fills in,
// round trips, and the lights' next free names.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "vesk_tools/vesk_preset_light.h"
#include "vesk_tools/vesk_preset_material.h"
#include "vesk_tools/vesk_preset_scene.h"

namespace Vesk {
namespace {

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

template <typename Library>
Library roundTrip(const Library& library) {
    nlohmann::json j;
    library.writeJson(j);
    Library read;
    read.readJson(nlohmann::json::parse(j.dump(4)));
    return read;
}

TEST(PresetScene, DefaultsAreTheRenderersSceneValues) {
    const PresetScene scene;
    EXPECT_TRUE(scene.enabled);
    EXPECT_TRUE(scene.estimateAmbientLight);
    EXPECT_EQ(bitsOf(scene.ambientLightIntensity), 0x3CF5C28Fu);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(bitsOf(scene.ambientBaseColor[i]), 0x3CF5C28Fu);
        EXPECT_EQ(bitsOf(scene.ambientNoGIColor[i]), 0x3CF5C28Fu);
        EXPECT_EQ(bitsOf(scene.eyeLightDiffuseColor[i]), 0x3C03126Fu);
        EXPECT_EQ(bitsOf(scene.eyeLightSpecularColor[i]), 0x3B83126Fu);
    }
    EXPECT_EQ(scene.giDiffuseStrength, 1.5f);
    EXPECT_EQ(scene.giBackgroundStrength, 0.5f);
    EXPECT_EQ(bitsOf(scene.tonemapExposure), 0x3EB33333u);
    EXPECT_EQ(bitsOf(scene.tonemapWhite), 0x3F866666u);
    EXPECT_EQ(scene.tonemapBlack, 0.0f);
    EXPECT_EQ(bitsOf(scene.minLuminance), 0x3E99999Au);
    EXPECT_EQ(scene.luminanceRange, 0.0f);
    EXPECT_EQ(bitsOf(scene.lumaUpdateTime), 0x3F8CCCCDu);
}

TEST(PresetScene, AnEntryWithOnlyEnabledReadsTheReadingDefaults) {
    PresetScene scene;
    ASSERT_TRUE(scene.readJson(nlohmann::json::parse(R"({"name": "s", "enabled": true})")));
    EXPECT_TRUE(scene.estimateAmbientLight);
    EXPECT_EQ(scene.ambientLightIntensity, 0.03f);
    const hlsl::float3 black = {0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(scene.ambientBaseColor == black);
    EXPECT_TRUE(scene.ambientNoGIColor == black);
    EXPECT_TRUE(scene.eyeLightDiffuseColor == black);
    EXPECT_TRUE(scene.eyeLightSpecularColor == black);
    for (float value : {scene.giDiffuseStrength, scene.giBackgroundStrength, scene.tonemapExposure, scene.tonemapWhite,
                        scene.tonemapBlack, scene.minLuminance, scene.luminanceRange, scene.lumaUpdateTime}) {
        EXPECT_EQ(value, 0.0f);
    }
}

TEST(PresetScene, RoundTrip) {
    PresetSceneLibrary library;
    PresetScene& scene = library.presetMap["s"];
    scene.enabled = false;
    scene.estimateAmbientLight = false;
    scene.ambientNoGIColor = {0.1f, 0.2f, 0.3f};
    scene.tonemapExposure = 1.7f;
    scene.luminanceRange = -3.25f;
    const PresetScene read = roundTrip(library).presetMap.at("s");
    EXPECT_FALSE(read.enabled);
    EXPECT_FALSE(read.estimateAmbientLight);
    EXPECT_TRUE(read.ambientNoGIColor == scene.ambientNoGIColor);
    EXPECT_EQ(read.tonemapExposure, 1.7f);
    EXPECT_EQ(read.luminanceRange, -3.25f);
    EXPECT_EQ(read.lumaUpdateTime, scene.lumaUpdateTime);
}

TEST(PresetMaterial, DefaultsAndWhatReadingFillsIn) {
    const PresetMaterial made;
    EXPECT_TRUE(made.enabled);
    EXPECT_EQ(made.description.enabledAttributes, 0u);
    EXPECT_EQ(made.description.specularExponent, 0.0f);
    EXPECT_TRUE(made.description.specularColor == (hlsl::float3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(made.lightScale, 1.0f);
    EXPECT_TRUE(made.interpolationEnabled);

    PresetMaterialLibrary library;
    library.readJson(nlohmann::json::parse(R"({"presets": [
        {"name": "without", "enabled": true},
        {"name": "empty", "enabled": true, "description": {}},
        {"name": "wide", "enabled": true, "description": {"enabledAttributes": 4294967296}},
        {"name": "wider", "enabled": true, "description": {"enabledAttributes": 4294967297}}]})"));
    EXPECT_EQ(library.presetMap.count("without"), 0u);
    const PresetMaterial& empty = library.presetMap.at("empty");
    EXPECT_EQ(empty.description.enabledAttributes, 0u);
    EXPECT_TRUE(empty.description.specularColor == (hlsl::float3{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(empty.description.specularExponent, 1.0f);
    EXPECT_EQ(empty.description.solidAlphaMultiplier, 1.0f);
    EXPECT_EQ(empty.description.shadowAlphaMultiplier, 1.0f);
    EXPECT_EQ(empty.description.reserved, 0u);
    EXPECT_EQ(empty.lightScale, 1.0f);
    EXPECT_TRUE(empty.interpolationEnabled);
    EXPECT_EQ(library.presetMap.at("wide").description.enabledAttributes, 0u);
    EXPECT_EQ(library.presetMap.at("wider").description.enabledAttributes, 1u);
}

TEST(PresetMaterial, RoundTripKeepsEveryField) {
    PresetMaterialLibrary library;
    PresetMaterial& material = library.presetMap["m"];
    material.enabled = false;
    interop::ExtraParams& d = material.description;
    d.rspLightDiffuseMix = 0.25f;
    d.ignoreNormalFactor = 0.5f;
    d.uvDetailScale = -2.0f;
    d.reflectionFactor = 0.1f;
    d.reflectionFresnelFactor = 0.2f;
    d.roughnessFactor = 0.3f;
    d.refractionFactor = 1.5f;
    d.shadowCatcherFactor = 0.4f;
    d.specularColor = {1.0f, 2.0f, 3.0f};
    d.specularExponent = 40.0f;
    d.solidAlphaMultiplier = 2.0f;
    d.shadowAlphaMultiplier = 3.0f;
    d.depthOrderBias = -5.0f;
    d.depthDecalBias = 6.0f;
    d.shadowRayBias = 7.0f;
    d.selfLight = {0.5f, 0.6f, 0.7f};
    d.lightGroupMaskBits = 0xF0F0F0F0u;
    d.diffuseColorMix = {0.1f, 0.2f, 0.3f, 0.4f};
    // Bit 12 selects nothing but is kept.
    d.enabledAttributes = 0x41000u | 0x80000000u;
    material.lightPresetName = "lamps";
    material.lightPrimColorTint = 0.1f;
    material.lightPrimAlphaAttenuation = 0.2f;
    material.lightEnvColorTint = 0.3f;
    material.lightEnvAlphaAttenuation = 0.4f;
    material.lightScale = 8.0f;
    material.interpolationEnabled = false;

    const PresetMaterial read = roundTrip(library).presetMap.at("m");
    EXPECT_FALSE(read.enabled);
    EXPECT_EQ(std::memcmp(&read.description, &material.description, sizeof(interop::ExtraParams)), 0);
    EXPECT_EQ(read.lightPresetName, "lamps");
    EXPECT_EQ(read.lightPrimColorTint, 0.1f);
    EXPECT_EQ(read.lightPrimAlphaAttenuation, 0.2f);
    EXPECT_EQ(read.lightEnvColorTint, 0.3f);
    EXPECT_EQ(read.lightEnvAlphaAttenuation, 0.4f);
    EXPECT_EQ(read.lightScale, 8.0f);
    EXPECT_FALSE(read.interpolationEnabled);
}

TEST(PresetLights, ReadingDropsPresetsWithoutLightsAndFillsDefaults) {
    PresetLightsLibrary library;
    library.readJson(nlohmann::json::parse(R"({"presets": [
        {"name": "without", "enabled": true},
        {"name": "none", "enabled": true, "lights": []},
        {"name": "some", "enabled": false, "lights": [
            {"name": "", "enabled": true, "description": {}},
            {"name": "lamp", "enabled": true, "description": {"pointRadius": 9}},
            {"name": "lamp", "enabled": false, "description": {}},
            {"name": "spot", "enabled": true, "description": {"groupBits": 4294967299}}]}]})"));
    EXPECT_EQ(library.presetMap.count("without"), 0u);
    EXPECT_TRUE(library.presetMap.at("none").lights.empty());
    const PresetLights& some = library.presetMap.at("some");
    EXPECT_FALSE(some.enabled);
    ASSERT_EQ(some.lights.size(), 2u);
    const PresetLights::Light& lamp = some.lights.at("lamp");
    EXPECT_FALSE(lamp.enabled);
    const interop::PointLight& d = lamp.description;
    EXPECT_TRUE(d.position == (hlsl::float3{0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(d.direction == (hlsl::float3{0.0f, -10.0f, 0.0f}));
    EXPECT_TRUE(d.diffuseColor == (hlsl::float3{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(d.attenuationRadius, 500.0f);
    EXPECT_EQ(d.pointRadius, 5.0f);
    EXPECT_EQ(d.spotFalloffCosine, 1.0f);
    EXPECT_EQ(d.spotMaxCosine, 1.0f);
    EXPECT_TRUE(d.specularColor == (hlsl::float3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(d.shadowOffset, 5.0f);
    EXPECT_EQ(d.attenuationExponent, 1.0f);
    EXPECT_EQ(d.flickerIntensity, 0.0f);
    EXPECT_EQ(d.groupBits, 1u);
    EXPECT_EQ(some.lights.at("spot").description.groupBits, 3u);
}

TEST(PresetLights, RoundTripAndAPresetWithoutLightsIsLost) {
    PresetLightsLibrary library;
    library.presetMap["empty"];
    PresetLights::Light& light = library.presetMap["lit"].lights["b"];
    light.description = newLightDescription();
    light.description.position = {1.5f, -2.0f, 3.0f};
    light.description.spotMaxCosine = -0.5f;
    light.enabled = false;
    library.presetMap["lit"].lights["a"].description.groupBits = 7;

    nlohmann::json j;
    library.writeJson(j);
    EXPECT_FALSE(j["presets"][0].contains("lights"));
    EXPECT_EQ(j["presets"][1]["lights"][0]["name"], "a");
    EXPECT_EQ(j["presets"][1]["lights"][0]["description"].size(), 12u);

    const PresetLightsLibrary read = roundTrip(library);
    EXPECT_EQ(read.presetMap.count("empty"), 0u);
    const PresetLights::Light& b = read.presetMap.at("lit").lights.at("b");
    EXPECT_FALSE(b.enabled);
    EXPECT_EQ(std::memcmp(&b.description, &light.description, sizeof(interop::PointLight)), 0);
    EXPECT_EQ(read.presetMap.at("lit").lights.at("a").description.groupBits, 7u);
}

TEST(PresetLights, NextFreeNames) {
    struct Case {
        std::vector<std::string> taken;
        std::string base;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "point_00", "point_01"},
        {{"point_01", "point_02"}, "point_00", "point_03"},
        {{}, "lamp", "lamp_000"},
        {{"lamp_000"}, "lamp", "lamp_001"},
        {{"lamp_000", "lamp_001"}, "lamp", "lamp_002"},
        {{}, "lamp9", "lamp10"},
        {{}, "a09", "a10"},
        {{}, "a99", "a100"},
        {{}, "99", "100"},
        {{"100"}, "99", "101"},
        {{}, "", "_000"},
    };
    for (const Case& c : cases) {
        PresetLights preset;
        for (const std::string& name : c.taken) {
            preset.lights[name];
        }
        EXPECT_EQ(nextFreeLightName(preset, c.base), c.expected) << c.base;
    }
    PresetLights crowded;
    for (int n = 0; n < 1000; n++) {
        char name[16];
        snprintf(name, sizeof(name), "lamp_%03d", n);
        crowded.lights[name];
    }
    EXPECT_EQ(nextFreeLightName(crowded, "lamp"), "lamp_1000");
}

} // namespace
} // namespace Vesk
