/*
 * Tests the user configuration record on its own: reading and writing it as JSON through
 * ConfigurationJSON, clamping it with validate, and its static helpers for sample counts and
 * graphics APIs. readInto captures standard error around each read, so a test can assert exactly
 * what was printed. sameRecord compares two records by their written JSON, so every field that
 * write emits takes part in the comparison. Reading never merges into old values: a missing key
 * takes its default, and a failed read resets the whole record to defaults.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "vesk_app/vesk_configuration.h"

namespace {

using Vesk::ConfigurationJSON;
using Vesk::UserConfiguration;
using Config = UserConfiguration;

// Reads `text` into a record that holds non-default values first, so that a
// missing key visibly falls back to the default rather than to the old value.
bool readInto(Config& config, const std::string& text, std::string* errors = nullptr) {
    config.resolution = Config::Resolution::Manual;
    config.refreshRateTarget = 144;
    config.developerMode = true;
    std::istringstream stream(text);
    testing::internal::CaptureStderr();
    const bool ok = ConfigurationJSON::read(config, stream);
    const std::string printed = testing::internal::GetCapturedStderr();
    if (errors != nullptr) *errors = printed;
    return ok;
}

// An EXPECT_TRUE inside the helper reports a failed write against the calling test and still
// returns the text produced.
std::string writeText(const Config& config) {
    std::ostringstream stream;
    EXPECT_TRUE(ConfigurationJSON::write(config, stream));
    return stream.str();
}

// Equality also depends on write producing the same key order and number format for equal records.
bool sameRecord(const Config& a, const Config& b) { return writeText(a) == writeText(b); }

TEST(UserConfiguration, ReadingTakesDefaultsForMissingKeysAndFirstValuesForUnknownNames) {
    struct Case {
        const char* text;
        std::function<bool(const Config&)> check;
    };
    // Missing sections, unknown top-level keys and an empty section all yield plain defaults, even
    // though readInto set three fields to other values first.
    const Case cases[] = {
        {"{}", [](const Config& c) { return sameRecord(c, Config()); }},
        {R"({"other": 1})", [](const Config& c) { return sameRecord(c, Config()); }},
        {R"({"configuration": {}})", [](const Config& c) { return sameRecord(c, Config()); }},
        {R"({"configuration": {"graphicsAPI": "D3D12"}})",
         [](const Config& c) { return c.graphicsAPI == Config::GraphicsAPI::D3D12 && !c.developerMode; }},
        {R"({"configuration": {"graphicsAPI": "OpenGL"}})",
         [](const Config& c) { return c.graphicsAPI == Config::GraphicsAPI::D3D12; }},
        {R"({"configuration": {"resolution": 7}})",
         [](const Config& c) { return c.resolution == Config::Resolution::Original && c.refreshRateTarget == 60; }},
        {R"({"configuration": {"antialiasing": "MSAA4X", "filtering": "Linear", "hardwareResolve": "Enabled"}})",
         [](const Config& c) {
             return c.antialiasing == Config::Antialiasing::MSAA4X && c.filtering == Config::Filtering::Linear &&
                    c.hardwareResolve == Config::HardwareResolve::Enabled;
         }},
        {R"({"configuration": {"downsampleMultiplier": 1e30, "refreshRateTarget": -1e30}})",
         [](const Config& c) { return c.downsampleMultiplier == INT32_MAX && c.refreshRateTarget == INT32_MIN; }},
    };
    // The D3D12 case also needs developerMode false, so an omitted key falls to its default. The
    // unknown name OpenGL reads as D3D12, the first name in the table, and a number for resolution
    // reads without error, leaving Original and refreshRateTarget 60. 1e30 and -1e30 saturate to
    // the int32 limits instead of failing.
    for (const Case& test : cases) {
        Config config;
        std::string errors;
        EXPECT_TRUE(readInto(config, test.text, &errors)) << test.text;
        EXPECT_TRUE(test.check(config)) << test.text;
        // All these inputs are valid, so nothing may be printed.
        EXPECT_EQ(errors, "") << test.text;
    }
}

TEST(UserConfiguration, TypeAndSyntaxErrorsResetToDefaultsWithOneLine) {
    // Rejected: a string for a number, a number for a bool, a bool for a number, an array in place
    // of the section or of the root, a cut-off object, and empty input.
    const char* cases[] = {
        R"({"configuration": {"resolutionMultiplier": "2"}})",
        R"({"configuration": {"developerMode": 1}})",
        R"({"configuration": {"refreshRateTarget": true}})",
        R"({"configuration": [1, 2]})",
        R"([{"configuration": {}}])",
        R"({"configuration": {)",
        "",
    };
    for (const char* text : cases) {
        Config config;
        std::string errors;
        EXPECT_FALSE(readInto(config, text, &errors)) << text;
        // Even the three fields readInto set beforehand go back to defaults.
        EXPECT_TRUE(sameRecord(config, Config())) << text;
        EXPECT_EQ(errors.rfind("JSON parsing error: ", 0), 0u) << text << ": " << errors;
        // Exactly one newline, so each failed read prints one line whatever the error.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

TEST(UserConfiguration, WrittenFileIsSortedIndentedAndReadsBackTheSameRecord) {
    Config config;
    config.graphicsAPI = Config::GraphicsAPI::Vulkan;
    config.resolution = Config::Resolution::Manual;
    config.displayBuffering = 1;
    config.antialiasing = Config::Antialiasing::MSAA8X;
    config.resolutionMultiplier = 3.25;
    config.downsampleMultiplier = 4;
    config.aspectRatio = Config::AspectRatio::Expand;
    config.extAspectTarget = 2.5;
    config.threePointFiltering = false;
    config.refreshRate = Config::RefreshRate::Manual;
    config.refreshRateTarget = 144;
    config.developerMode = true;
    const std::string text = writeText(config);

    // The text opens with the root object, four-space indentation and keys in alphabetical order,
    // so antialiasing comes first.
    EXPECT_EQ(text.rfind("{\n    \"configuration\": {\n        \"antialiasing\": \"MSAA8X\",\n", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');
    // Sorting is by plain string order: aspectRatio before aspectTarget, threePointFiltering
    // before upscale2D.
    EXPECT_LT(text.find("\"aspectRatio\""), text.find("\"aspectTarget\""));
    EXPECT_LT(text.find("\"threePointFiltering\""), text.find("\"upscale2D\""));
    // displayBuffering is written as a number, not a name.
    EXPECT_NE(text.find("\"displayBuffering\": 1,"), std::string::npos);

    Config back;
    EXPECT_TRUE(readInto(back, text));
    // A round trip that reproduces the same text covers every field, including the doubles 3.25
    // and 2.5.
    EXPECT_EQ(writeText(back), text);
}

TEST(UserConfiguration, EnumerationsOutsideTheirTablesWriteTheFirstName) {
    Config config;
    // Values outside the tables still write without failing.
    config.graphicsAPI = Config::GraphicsAPI(9);
    config.filtering = Config::Filtering(-3);
    const std::string text = writeText(config);
    EXPECT_NE(text.find("\"graphicsAPI\": \"D3D12\""), std::string::npos);
    EXPECT_NE(text.find("\"filtering\": \"Nearest\""), std::string::npos);
}

TEST(UserConfiguration, ValidateClampsEveryField) {
    struct Case {
        const char* name;
        std::function<void(Config&)> set;
        std::function<bool(const Config&)> check;
    };
    // graphicsAPI keeps Metal but turns D3D12 and any out-of-table value into Automatic.
    // Resolution 5 becomes Manual, antialiasing -2 None, filtering 9 AntiAliasedPixelScaling and
    // hardwareResolve 3 Automatic. displayBuffering lies in 0 to 1, resolutionMultiplier in 0.5 to
    // 32, downsampleMultiplier in 1 to 32 and refreshRateTarget in 10 to 1000, and a NaN
    // multiplier takes the default 2.
    const Case cases[] = {
        {"api D3D12 becomes Automatic", [](Config& c) { c.graphicsAPI = Config::GraphicsAPI::D3D12; },
         [](const Config& c) { return c.graphicsAPI == Config::GraphicsAPI::Automatic; }},
        {"api -4 becomes Automatic", [](Config& c) { c.graphicsAPI = Config::GraphicsAPI(-4); },
         [](const Config& c) { return c.graphicsAPI == Config::GraphicsAPI::Automatic; }},
        {"api 7 becomes Automatic", [](Config& c) { c.graphicsAPI = Config::GraphicsAPI(7); },
         [](const Config& c) { return c.graphicsAPI == Config::GraphicsAPI::Automatic; }},
        {"api Metal stays", [](Config& c) { c.graphicsAPI = Config::GraphicsAPI::Metal; },
         [](const Config& c) { return c.graphicsAPI == Config::GraphicsAPI::Metal; }},
        {"resolution 5", [](Config& c) { c.resolution = Config::Resolution(5); },
         [](const Config& c) { return c.resolution == Config::Resolution::Manual; }},
        {"buffering 7", [](Config& c) { c.displayBuffering = 7; },
         [](const Config& c) { return c.displayBuffering == 1; }},
        {"buffering -1", [](Config& c) { c.displayBuffering = -1; },
         [](const Config& c) { return c.displayBuffering == 0; }},
        {"antialiasing -2", [](Config& c) { c.antialiasing = Config::Antialiasing(-2); },
         [](const Config& c) { return c.antialiasing == Config::Antialiasing::None; }},
        {"filtering 9", [](Config& c) { c.filtering = Config::Filtering(9); },
         [](const Config& c) { return c.filtering == Config::Filtering::AntiAliasedPixelScaling; }},
        {"hardware resolve 3", [](Config& c) { c.hardwareResolve = Config::HardwareResolve(3); },
         [](const Config& c) { return c.hardwareResolve == Config::HardwareResolve::Automatic; }},
        {"multiplier 0.1 rises to 0.5", [](Config& c) { c.resolutionMultiplier = 0.1; },
         [](const Config& c) { return c.resolutionMultiplier == 0.5; }},
        {"multiplier -3 rises to 0.5", [](Config& c) { c.resolutionMultiplier = -3.0; },
         [](const Config& c) { return c.resolutionMultiplier == 0.5; }},
        {"multiplier 40", [](Config& c) { c.resolutionMultiplier = 40.0; },
         [](const Config& c) { return c.resolutionMultiplier == 32.0; }},
        {"multiplier NaN takes the default", [](Config& c) { c.resolutionMultiplier = std::nan(""); },
         [](const Config& c) { return c.resolutionMultiplier == 2.0; }},
        {"downsample 0", [](Config& c) { c.downsampleMultiplier = 0; },
         [](const Config& c) { return c.downsampleMultiplier == 1; }},
        {"downsample 33", [](Config& c) { c.downsampleMultiplier = 33; },
         [](const Config& c) { return c.downsampleMultiplier == 32; }},
        {"refresh 5", [](Config& c) { c.refreshRateTarget = 5; },
         [](const Config& c) { return c.refreshRateTarget == 10; }},
        {"refresh 5000", [](Config& c) { c.refreshRateTarget = 5000; },
         [](const Config& c) { return c.refreshRateTarget == 1000; }},
        {"aspect 0.05", [](Config& c) { c.aspectTarget = 0.05; },
         [](const Config& c) { return c.aspectTarget == 0.10000000149011612; }},
        {"ext aspect 1000", [](Config& c) { c.extAspectTarget = 1000.0; },
         [](const Config& c) { return c.extAspectTarget == 100.0; }},
        {"ext aspect NaN", [](Config& c) { c.extAspectTarget = std::nan(""); },
         [](const Config& c) { return c.extAspectTarget == double(16.0f / 9.0f); }},
    };
    // The aspectTarget floor is 0.1 as a float, so 0.05 rises to 0.10000000149011612, the double
    // value of 0.1f; the NaN default of extAspectTarget is likewise 16/9 computed in float.
    for (const Case& test : cases) {
        Config config;
        test.set(config);
        // Each case starts from defaults and changes one field, so its check sees only that
        // field's clamp.
        config.validate();
        EXPECT_TRUE(test.check(config)) << test.name;
    }
    Config defaults;
    // Validating the defaults must change nothing.
    defaults.validate();
    EXPECT_TRUE(sameRecord(defaults, Config()));
}

TEST(UserConfiguration, SampleCountsAndGraphicsAPIsOfThisPlatform) {
    EXPECT_EQ(Config::msaaSampleCount(Config::Antialiasing::None), 1u);
    EXPECT_EQ(Config::msaaSampleCount(Config::Antialiasing::MSAA2X), 2u);
    EXPECT_EQ(Config::msaaSampleCount(Config::Antialiasing::MSAA4X), 4u);
    EXPECT_EQ(Config::msaaSampleCount(Config::Antialiasing::MSAA8X), 8u);
    // Values outside the table count as one sample.
    EXPECT_EQ(Config::msaaSampleCount(Config::Antialiasing(4)), 1u);
    EXPECT_EQ(Config::msaaSampleCount(Config::Antialiasing(-1)), 1u);

    // Automatic resolves to Vulkan, and an explicit choice comes back as given, even Metal, which
    // the lines below report as unsupported.
    EXPECT_EQ(Config::resolveGraphicsAPI(Config::GraphicsAPI::Automatic), Config::GraphicsAPI::Vulkan);
    EXPECT_EQ(Config::resolveGraphicsAPI(Config::GraphicsAPI::Metal), Config::GraphicsAPI::Metal);
    EXPECT_FALSE(Config::isGraphicsAPISupported(Config::GraphicsAPI::D3D12));
    EXPECT_FALSE(Config::isGraphicsAPISupported(Config::GraphicsAPI::Metal));
    EXPECT_TRUE(Config::isGraphicsAPISupported(Config::GraphicsAPI::Vulkan));
    EXPECT_TRUE(Config::isGraphicsAPISupported(Config::GraphicsAPI::Automatic));
}

TEST(EmulatorAndEnhancementConfiguration, DefaultsOfTheirTables) {
    // Checks a selection of the defaults in the emulator and enhancement tables.
    const Vesk::EmulatorConfiguration emulator;
    EXPECT_TRUE(emulator.dither.postBlendNoise);
    EXPECT_FALSE(emulator.dither.postBlendNoiseNegative);
    EXPECT_TRUE(emulator.framebuffer.renderToRAM);
    EXPECT_TRUE(emulator.framebuffer.copyWithGPU);
    const Vesk::EnhancementConfiguration enhancement;
    EXPECT_TRUE(enhancement.framebuffer.reinterpretFixULS);
    EXPECT_EQ(enhancement.presentation.mode, Vesk::EnhancementConfiguration::SkipBuffering);
    EXPECT_TRUE(enhancement.presentation.removeBlackBorders);
    EXPECT_TRUE(enhancement.rect.fixRectLR);
    EXPECT_FALSE(enhancement.f3dex.forceBranch);
    EXPECT_TRUE(enhancement.s2dex.fixBilerpMismatch);
    EXPECT_TRUE(enhancement.s2dex.framebufferFastPath);
    EXPECT_FALSE(enhancement.textures.scaleLOD);
}

} // namespace
