// The preset library files of every kind: the exact text written, the order and
// float widening, merging and replacing, and files that are not libraries,
// which are reported in one line and change nothing.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "morvex_test/temp_folder.h"
#include "vesk_tools/vesk_preset_draw_call.h"
#include "vesk_tools/vesk_preset_light.h"
#include "vesk_tools/vesk_preset_material.h"
#include "vesk_tools/vesk_preset_scene.h"

namespace Vesk {
namespace {

std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A kind with nothing but the base, to see the framework alone.
class PlainPreset : public PresetBase {};
class PlainLibrary : public PresetLibrary<PlainPreset> {};

TEST(PresetLibrary, WritesPresetsInNameOrderWithSortedKeys) {
    morvex::test::TempFolder folder;
    PlainLibrary library;
    library.presetMap["zeta"].enabled = false;
    library.presetMap["Alpha"];
    library.presetMap["beta"];
    ASSERT_TRUE(library.save(folder / "plain.json"));
    EXPECT_EQ(readText(folder / "plain.json"),
              "{\n"
              "    \"presets\": [\n"
              "        {\n"
              "            \"enabled\": true,\n"
              "            \"name\": \"Alpha\"\n"
              "        },\n"
              "        {\n"
              "            \"enabled\": true,\n"
              "            \"name\": \"beta\"\n"
              "        },\n"
              "        {\n"
              "            \"enabled\": false,\n"
              "            \"name\": \"zeta\"\n"
              "        }\n"
              "    ]\n"
              "}\n");
}

TEST(PresetLibrary, AnEmptyLibraryIsAnEmptyListAndNullReadsAsEmpty) {
    morvex::test::TempFolder folder;
    PlainLibrary empty;
    ASSERT_TRUE(empty.save(folder / "empty.json"));
    EXPECT_EQ(readText(folder / "empty.json"), "{\n    \"presets\": []\n}\n");

    PlainLibrary library;
    library.presetMap["kept"];
    EXPECT_TRUE(library.load(folder / "empty.json"));
    EXPECT_TRUE(library.load(folder.write("null.json", "null")));
    EXPECT_TRUE(library.load(folder.write("nulllist.json", "{\"presets\": null}")));
    EXPECT_EQ(library.presetMap.size(), 1u);
}

TEST(PresetLibrary, LoadingMergesLaterEntriesWinEmptyNamesAreSkipped) {
    morvex::test::TempFolder folder;
    PlainLibrary library;
    library.presetMap["old"];
    library.presetMap["twice"].enabled = true;
    const auto path = folder.write("library.json", R"({"presets": [
        {"name": "twice", "enabled": true},
        {"name": "", "enabled": true},
        {"name": "twice"},
        {"name": "new", "enabled": true}]})");
    ASSERT_TRUE(library.load(path));
    ASSERT_EQ(library.presetMap.size(), 3u);
    EXPECT_TRUE(library.presetMap.at("old").enabled);
    // The later entry wins, and without "enabled" it is disabled.
    EXPECT_FALSE(library.presetMap.at("twice").enabled);
    EXPECT_TRUE(library.presetMap.at("new").enabled);
}

TEST(PresetLibrary, AFileThatCannotBeOpenedOrSavedSaysSo) {
    morvex::test::TempFolder folder;
    PlainLibrary library;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(library.load(folder / "missing.json"));
    EXPECT_FALSE(library.save(folder / "no" / "such" / "folder.json"));
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("Unable to open file at " + (folder / "missing.json").string() + ".\n"), std::string::npos);
    EXPECT_NE(lines.find("Unable to save file to " + (folder / "no/such/folder.json").string() + ".\n"),
              std::string::npos);
}

// Files that are not libraries of a kind: each is refused with one line and
// leaves the library as it was.
template <typename Library>
void expectMalformedRefused(const std::vector<std::string>& files) {
    morvex::test::TempFolder folder;
    for (const std::string& text : files) {
        SCOPED_TRACE(text);
        Library library;
        library.presetMap["kept"];
        const auto path = folder.write("bad.json", text);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(library.load(path));
        const std::string lines = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        EXPECT_EQ(lines.rfind("Unable to read the preset library at " + path.string() + ": ", 0), 0u) << lines;
        ASSERT_EQ(library.presetMap.size(), 1u);
        EXPECT_EQ(library.presetMap.begin()->first, "kept");
    }
}

const std::vector<std::string> CommonMalformed = {
    "{\"presets\": [",
    "42",
    "{\"other\": []}",
    "{\"presets\": {\"name\": \"a\"}}",
    "{\"presets\": [{\"name\": \"good\", \"enabled\": true}, 7]}",
    "{\"presets\": [{\"enabled\": true}]}",
    "{\"presets\": [{\"name\": 5, \"enabled\": true}]}",
    "{\"presets\": [{\"name\": \"a\", \"enabled\": \"yes\"}]}",
};

std::vector<std::string> withCommon(std::vector<std::string> kindSpecific) {
    kindSpecific.insert(kindSpecific.end(), CommonMalformed.begin(), CommonMalformed.end());
    return kindSpecific;
}

TEST(PresetLibrary, MalformedFilesOfEveryKindChangeNothing) {
    expectMalformedRefused<PresetSceneLibrary>(withCommon({
        R"({"presets": [{"name": "a", "ambientBaseColor": [1, 2]}]})",
        R"({"presets": [{"name": "a", "tonemapWhite": "bright"}]})",
        R"({"presets": [{"name": "a", "eyeLightDiffuseColor": [1, "x", 3]}]})",
    }));
    expectMalformedRefused<PresetLightsLibrary>(withCommon({
        R"({"presets": [{"name": "a", "enabled": true, "lights": 3}]})",
        R"({"presets": [{"name": "a", "enabled": true, "lights": [5]}]})",
        R"({"presets": [{"name": "a", "enabled": true, "lights": [{"name": "l", "enabled": true}]}]})",
        R"({"presets": [{"name": "a", "enabled": true, "lights": [{"name": "l", "description": {}}]}]})",
        R"({"presets": [{"name": "a", "enabled": true,
            "lights": [{"name": "l", "enabled": true, "description": {"groupBits": "all"}}]}]})",
    }));
    expectMalformedRefused<PresetMaterialLibrary>(withCommon({
        R"({"presets": [{"name": "m", "enabled": true, "description": 3}]})",
        R"({"presets": [{"name": "m", "enabled": true, "description": {"specularColor": 1}}]})",
        R"({"presets": [{"name": "m", "enabled": true, "description": {}, "lightPresetName": 2}]})",
        R"({"presets": [{"name": "m", "enabled": true, "description": {}, "interpolationEnabled": 1}]})",
    }));
    expectMalformedRefused<PresetDrawCallLibrary>(withCommon({
        R"({"presets": [{"name": "d", "enabled": true, "key": 3}]})",
        R"({"presets": [{"name": "d", "enabled": true, "key": {"tmemHashes": 3}}]})",
        R"({"presets": [{"name": "d", "enabled": true, "mask": {"attribute": "all"}}]})",
        R"({"presets": [{"name": "d", "enabled": true, "filter": [1]}]})",
    }));
}

TEST(PresetLibrary, FloatsAreWrittenWidenedToDouble) {
    PresetSceneLibrary library;
    PresetScene& scene = library.presetMap["s"];
    scene.tonemapBlack = 0.1f;
    scene.giDiffuseStrength = 0.5f;
    scene.eyeLightSpecularColor = {0.1f, 0.5f, 2.0f};
    nlohmann::json j;
    library.writeJson(j);
    const std::string text = j.dump();
    EXPECT_NE(text.find("\"tonemapBlack\":0.10000000149011612"), std::string::npos) << text;
    EXPECT_NE(text.find("\"giDiffuseStrength\":0.5,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"eyeLightSpecularColor\":[0.10000000149011612,0.5,2.0]"), std::string::npos) << text;
}

TEST(PresetLibrary, VectorsReadTheirFirstComponentsFromNumbersOrBooleans) {
    PresetSceneLibrary library;
    library.readJson(nlohmann::json::parse(
        R"({"presets": [{"name": "s", "enabled": true, "ambientBaseColor": [1, true, 0.25, 99, "ignored"]}]})"));
    const hlsl::float3 color = library.presetMap.at("s").ambientBaseColor;
    EXPECT_EQ(color.x, 1.0f);
    EXPECT_EQ(color.y, 1.0f);
    EXPECT_EQ(color.z, 0.25f);
}

} // namespace
} // namespace Vesk
