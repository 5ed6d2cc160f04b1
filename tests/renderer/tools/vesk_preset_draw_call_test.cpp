// Draw-call presets: the key of a draw call and its hash, the texture, combiner
// and mode tests under masks, the older JSON forms, and the material cache.

#include <gtest/gtest.h>

#include <xxhash.h>


#include "vesk_tools/vesk_preset_draw_call.h"

namespace Vesk {
namespace {

constexpr uint64_t Combine = 1ull << 7;
constexpr uint64_t Texture = 1ull << 8;
constexpr uint64_t OtherMode = 1ull << 9;
constexpr uint64_t GeometryMode = 1ull << 11;

DrawCallKey keyWith(std::initializer_list<uint64_t> hashes, uint32_t combineL = 0, uint32_t combineH = 0,
                    uint32_t otherModeL = 0, uint32_t otherModeH = 0, uint32_t geometryMode = 0) {
    DrawCallKey key;
    size_t i = 0;
    for (uint64_t hash : hashes) {
        key.tmemHashes[i++] = hash;
    }
    key.combineL = combineL;
    key.combineH = combineH;
    key.otherModeL = otherModeL;
    key.otherModeH = otherModeH;
    key.geometryMode = geometryMode;
    return key;
}

TEST(DrawCallKey, HashIsXXH3OfTheLittleEndianImage) {
    const DrawCallKey key = keyWith({0x0123456789ABCDEFull, 0, 0xFEDCBA9876543210ull}, 0x11223344u, 0x55667788u,
                                    0x99AABBCCu, 0xDDEEFF00u, 0x0BADF00Du);
    uint8_t image[88] = {};
    const auto put = [&](size_t offset, uint64_t value, size_t bytes) {
        for (size_t i = 0; i < bytes; i++) {
            image[offset + i] = uint8_t(value >> (8 * i));
        }
    };
    put(0, 0x0123456789ABCDEFull, 8);
    put(16, 0xFEDCBA9876543210ull, 8);
    put(64, 0x11223344u, 4);
    put(68, 0x55667788u, 4);
    put(72, 0x99AABBCCu, 4);
    put(76, 0xDDEEFF00u, 4);
    put(80, 0x0BADF00Du, 4);
    EXPECT_EQ(key.hash(), XXH3_64bits(image, sizeof(image)));
    EXPECT_EQ(DrawCallKey().hash(), XXH3_64bits(std::vector<uint8_t>(88).data(), 88));

    DrawCallKey other = key;
    EXPECT_TRUE(other == key);
    other.geometryMode ^= 1;
    EXPECT_FALSE(other == key);
    EXPECT_NE(other.hash(), key.hash());
}

TEST(DrawCallKey, FromADrawCallKeepsSlotsByTileAndStopsAtEight) {
    DrawData data;
    data.callTiles.resize(14);
    for (size_t i = 0; i < data.callTiles.size(); i++) {
        data.callTiles[i].tmemHashOrTileCopyId = 100 + i;
    }
    // Tile 1 of the call samples a tile copy; tile 2 has no hash.
    data.callTiles[3].tileCopyUsed = 1;
    data.callTiles[4].tmemHashOrTileCopyId = 0;
    DrawCall call;
    call.combine = {0xA, 0xB};
    call.otherMode = {0xC, 0xD};
    call.geometryMode = 0xE;
    call.tileIndex = 2;
    call.tileCount = 12;
    const DrawCallKey key = DrawCallKey::fromDrawCall(call, data);
    const uint64_t expected[8] = {102, 0, 0, 105, 106, 107, 108, 109};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(key.tmemHashes[i], expected[i]) << i;
    }
    EXPECT_EQ(key.combineL, 0xAu);
    EXPECT_EQ(key.combineH, 0xBu);
    EXPECT_EQ(key.otherModeL, 0xCu);
    EXPECT_EQ(key.otherModeH, 0xDu);
    EXPECT_EQ(key.geometryMode, 0xEu);
    EXPECT_EQ(key.padding, 0u);

    // A range past the end of the tile list reads only what is there.
    call.tileIndex = 12;
    call.tileCount = 5;
    const DrawCallKey cut = DrawCallKey::fromDrawCall(call, data);
    EXPECT_EQ(cut.tmemHashes[0], 112u);
    EXPECT_EQ(cut.tmemHashes[1], 113u);
    EXPECT_EQ(cut.tmemHashes[2], 0u);
}

TEST(PresetDrawCall, MatchingTable) {
    struct Case {
        const char* name;
        DrawCallKey presetKey;
        DrawCallMask mask;
        DrawCallKey key;
        bool expected;
    };
    const DrawCallMask all = DrawCallMask::defaultAll();
    const Case cases[] = {
        {"no tests match anything", keyWith({1}, 1, 1, 1, 1, 1), {0, 0, 0, ~(Combine | Texture | OtherMode | GeometryMode)},
         keyWith({2}, 2, 2, 2, 2, 2), true},
        {"slot order is ignored", keyWith({5, 6}), {0, 0, 0, Texture}, keyWith({6, 5}), true},
        {"a missing texture fails", keyWith({5, 6}), {0, 0, 0, Texture}, keyWith({5}), false},
        {"an extra texture fails", keyWith({5}), {0, 0, 0, Texture}, keyWith({5, 6}), false},
        {"a zero slot ends the search", keyWith({0, 7}), {0, 0, 0, Texture}, keyWith({0, 7}), false},
        {"all zero matches only no textures", keyWith({}), {0, 0, 0, Texture}, keyWith({}), true},
        {"all zero against a texture", keyWith({}), {0, 0, 0, Texture}, keyWith({3}), false},
        {"combine equal", keyWith({}, 1, 2), {0, 0, 0, Combine}, keyWith({}, 1, 2), true},
        {"combine one word differs", keyWith({}, 1, 2), {0, 0, 0, Combine}, keyWith({}, 1, 3), false},
        {"other mode outside the mask", keyWith({}, 0, 0, 0xF0, 0x0F), {0x0F, 0xF0, 0, OtherMode},
         keyWith({}, 0, 0, 0x00, 0x00), true},
        {"other mode L inside the mask", keyWith({}, 0, 0, 0x01), {0x0F, 0, 0, OtherMode}, keyWith({}), false},
        {"other mode H inside the mask", keyWith({}, 0, 0, 0, 0x10), {0, 0xF0, 0, OtherMode}, keyWith({}), false},
        {"geometry outside the mask", keyWith({}, 0, 0, 0, 0, 0x100), {0, 0, 0xFF, GeometryMode}, keyWith({}), true},
        {"geometry inside the mask", keyWith({}, 0, 0, 0, 0, 0x1), {0, 0, 0xFF, GeometryMode}, keyWith({}), false},
        {"every test, equal keys", keyWith({9, 8}, 1, 2, 3, 4, 5), all, keyWith({8, 9}, 1, 2, 3, 4, 5), true},
    };
    for (const Case& c : cases) {
        PresetDrawCall preset;
        preset.key = c.presetKey;
        preset.mask = c.mask;
        EXPECT_EQ(preset.matches(c.key), c.expected) << c.name;
    }
}

TEST(PresetDrawCall, OlderFormsAndListLengths) {
    struct Case {
        const char* name;
        const char* json;
        uint64_t slots[8];
        uint32_t combineL;
        uint32_t combineH;
        uint64_t attribute;
        uint32_t otherModeMask;
    };
    const uint64_t all = ~0ull;
    const Case cases[] = {
        {"filter without attributes", R"({"enabled": true, "filter": {"tmemHashes": [4]}})",
         {4, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0xFFFFFFFFu},
        {"filter with attributes", R"({"enabled": true, "filter": {"enabledAttributes": -1}})", {}, 0, 0, all,
         0xFFFFFFFFu},
        {"texture hashes", R"({"enabled": true, "key": {"textureHashes": 1, "tmemHashes": [4]}})",
         {all, all, all, all, all, all, all, all}, 0, 0, 0, 0},
        {"three hashes", R"({"enabled": true, "key": {"tmemHashes": [1, 2, 3]}})", {1, 2, 3, 0, 0, 0, 0, 0}, 0, 0, 0,
         0},
        {"ten hashes", R"({"enabled": true, "key": {"tmemHashes": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]}})",
         {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, 0, 0},
        {"combine over its words", R"({"enabled": true, "key": {"combine": 12884901890, "combineL": 9}})", {}, 2, 3,
         0, 0},
        {"words truncate", R"({"enabled": true, "key": {"combineL": 4294967297}, "mask": {"otherModeL": 4294967298}})",
         {}, 1, 0, 0, 2},
    };
    for (const Case& c : cases) {
        PresetDrawCall preset;
        ASSERT_TRUE(preset.readJson(nlohmann::json::parse(c.json))) << c.name;
        for (int i = 0; i < 8; i++) {
            EXPECT_EQ(preset.key.tmemHashes[i], c.slots[i]) << c.name << " slot " << i;
        }
        EXPECT_EQ(preset.key.combineL, c.combineL) << c.name;
        EXPECT_EQ(preset.key.combineH, c.combineH) << c.name;
        EXPECT_EQ(preset.mask.attribute, c.attribute) << c.name;
        EXPECT_EQ(preset.mask.otherModeL, c.otherModeMask) << c.name;
    }

    // "textureHashes" with the texture test matches no draw call.
    PresetDrawCall old;
    old.readJson(nlohmann::json::parse(R"({"enabled": true, "key": {"textureHashes": []}, "mask": {"attribute": 256}})"));
    EXPECT_FALSE(old.matches(keyWith({1, 2, 3})));
    EXPECT_FALSE(old.matches(keyWith({})));
}

TEST(PresetDrawCall, WritingUsesOnlyTheCurrentForm) {
    PresetDrawCallLibrary library;
    PresetDrawCall& preset = library.presetMap["d"];
    preset.key = keyWith({1, 0, 3}, 4, 5, 6, 7, 8);
    preset.mask = {9, 10, 11, Combine | (1ull << 40)};
    preset.materialPresetName = "metal";
    nlohmann::json j;
    library.writeJson(j);
    const std::string text = j.dump();
    for (const char* old : {"filter", "textureHashes", "\"combine\"", "enabledAttributes"}) {
        EXPECT_EQ(text.find(old), std::string::npos) << old;
    }
    EXPECT_EQ(j["presets"][0]["key"]["tmemHashes"].size(), 8u);
    EXPECT_EQ(j["presets"][0]["mask"].size(), 4u);

    PresetDrawCallLibrary read;
    read.readJson(j);
    const PresetDrawCall& back = read.presetMap.at("d");
    EXPECT_TRUE(back.key == preset.key);
    // Field by field: the mask has padding bytes after geometryMode.
    EXPECT_EQ(back.mask.otherModeL, preset.mask.otherModeL);
    EXPECT_EQ(back.mask.otherModeH, preset.mask.otherModeH);
    EXPECT_EQ(back.mask.geometryMode, preset.mask.geometryMode);
    EXPECT_EQ(back.mask.attribute, preset.mask.attribute);
    EXPECT_EQ(back.materialPresetName, "metal");
}

class MaterialCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        materials.presetMap["m1"].description.enabledAttributes = 1;
        materials.presetMap["m2"].description.enabledAttributes = 2;
        materials.presetMap["off"].enabled = false;
        addPreset("a", "m1");
        addPreset("b", "m2");
    }

    PresetDrawCall& addPreset(const std::string& name, const std::string& material) {
        PresetDrawCall& preset = library.presetMap[name];
        preset.key = keyWith({42});
        preset.mask = {0, 0, 0, Texture};
        preset.materialPresetName = material;
        return preset;
    }

    std::vector<std::string> names(const std::vector<uint32_t>& indices) {
        std::vector<std::string> out;
        for (uint32_t index : indices) {
            for (const auto& [name, cached] : library.materialIndexMap) {
                if (cached == index) out.push_back(name);
            }
        }
        return out;
    }

    PresetMaterialLibrary materials;
    PresetDrawCallLibrary library;
};

TEST_F(MaterialCacheTest, MaterialsComeInPresetNameOrder) {
    const auto& found = library.findMaterialsInCache(keyWith({42}), materials);
    EXPECT_EQ(names(found), (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(library.materialCache[found[1]].description.enabledAttributes, 2u);
    EXPECT_TRUE(library.findMaterialsInCache(keyWith({43}), materials).empty());
    EXPECT_TRUE(library.resolvedKeys.at(keyWith({43}).hash()));
}

TEST_F(MaterialCacheTest, DisabledPresetsAndMissingMaterialsGiveNothing) {
    library.presetMap["a"].enabled = false;
    addPreset("c", "nowhere");
    // A disabled material named by an enabled preset still counts; a material
    // named twice is listed twice.
    addPreset("d", "off");
    addPreset("e", "m2");
    const auto& found = library.findMaterialsInCache(keyWith({42}), materials);
    EXPECT_EQ(names(found), (std::vector<std::string>{"m2", "off", "m2"}));
    EXPECT_EQ(library.materialCache.size(), 2u);
}

TEST_F(MaterialCacheTest, AnswersStayUntilTheCacheIsCleared) {
    const DrawCallKey key = keyWith({42});
    EXPECT_EQ(library.findMaterialsInCache(key, materials).size(), 2u);
    library.presetMap["a"].enabled = false;
    EXPECT_EQ(library.findMaterialsInCache(key, materials).size(), 2u);
    library.clearCache();
    EXPECT_EQ(names(library.findMaterialsInCache(key, materials)), (std::vector<std::string>{"m2"}));

    PresetMaterial changed;
    changed.description.enabledAttributes = 77;
    library.updateMaterialInCache("m2", changed);
    library.updateMaterialInCache("m1", changed);
    EXPECT_EQ(library.materialCache.size(), 1u);
    EXPECT_EQ(library.materialCache[0].description.enabledAttributes, 77u);
}

} // namespace
} // namespace Vesk
