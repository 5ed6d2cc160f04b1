/*
 * Builds matching keys from draw calls, stores them with bit masks in draw-call presets, and maps
 * each key to the material presets it should use. fromDrawCall copies the combiner, other-mode and
 * geometry-mode words and the TMEM hashes of up to TileSlots tiles. hash and operator== both read
 * the key's raw bytes, so keys that compare equal also hash alike. A preset's mask chooses which
 * groups of fields matches compares. PresetDrawCallLibrary resolves each key hash once, stores the
 * resulting material indices, and keeps one copy of each named material in materialCache until
 * clearCache drops everything.
 */
#include "vesk_tools/vesk_preset_draw_call.h"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace Vesk {

namespace {

// Bit positions in DrawCallMask::attribute; each one turns a group of tests in matches on.
constexpr uint64_t CombineTest = 1ull << uint32_t(DrawAttribute::Combine);
constexpr uint64_t TextureTest = 1ull << uint32_t(DrawAttribute::Texture);
constexpr uint64_t OtherModeTest = 1ull << uint32_t(DrawAttribute::OtherMode);
constexpr uint64_t GeometryModeTest = 1ull << uint32_t(DrawAttribute::GeometryMode);

// Whether every non-zero slot of a is found in b; a zero slot of b ends the
// search there.
bool contained(const DrawCallKey& a, const DrawCallKey& b) {
    for (uint64_t hash : a.tmemHashes) {
        if (hash == 0) {
            continue;
        }
        bool found = false;
        for (uint64_t other : b.tmemHashes) {
            if (other == 0) {
                break;
            }
            if (other == hash) {
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

// A missing key reads as zero; the value is read as 64 bits and cut to its low 32.
uint32_t readWord(const nlohmann::json& j, const char* key) { return uint32_t(j.value(key, uint64_t(0))); }

void requireObject(const nlohmann::json& j, const char* what) {
    if (!j.is_object()) {
        throw nlohmann::json::type_error::create(302, std::string(what) + " must be an object", &j);
    }
}

} // namespace

DrawCallKey DrawCallKey::fromDrawCall(const DrawCall& call, const DrawData& drawData) {
    DrawCallKey key;
    key.combineL = call.combine.L;
    key.combineH = call.combine.H;
    key.otherModeL = call.otherMode.L;
    key.otherModeH = call.otherMode.H;
    key.geometryMode = call.geometryMode;
    // Counts the tiles left in callTiles from tileIndex onward, or zero when tileIndex is past the
    // end. For example, with 10 tiles, tileIndex 8 and tileCount 4, available is 2, and count is
    // min(4, TileSlots, 2) = 2.
    const uint64_t available = drawData.callTiles.size() > call.tileIndex ? drawData.callTiles.size() - call.tileIndex : 0;
    const uint32_t count = uint32_t(std::min<uint64_t>({call.tileCount, TileSlots, available}));
    for (uint32_t i = 0; i < count; i++) {
        const DrawCallTile& tile = drawData.callTiles[call.tileIndex + i];
        // Only tiles with tileCopyUsed zero contribute. A zero id leaves its slot at zero, which
        // contained treats as empty.
        if (tile.tileCopyUsed == 0 && tile.tmemHashOrTileCopyId != 0) {
            key.tmemHashes[i] = tile.tmemHashOrTileCopyId;
        }
    }
    return key;
}

uint64_t DrawCallKey::hash() const {
    // The record's memory is its image on a little-endian host.
    static_assert(std::endian::native == std::endian::little);
    return XXH3_64bits(this, sizeof(DrawCallKey));
}

bool DrawCallKey::operator==(const DrawCallKey& other) const {
    return std::memcmp(this, &other, sizeof(DrawCallKey)) == 0;
}

// Every other-mode and geometry-mode bit is compared, and every attribute test is on.
DrawCallMask DrawCallMask::defaultAll() {
    DrawCallMask mask;
    mask.otherModeL = 0xFFFFFFFFu;
    mask.otherModeH = 0xFFFFFFFFu;
    mask.geometryMode = 0xFFFFFFFFu;
    mask.attribute = ~0ull;
    return mask;
}

void to_json(nlohmann::json& j, const DrawCallKey& key) {
    j = nlohmann::json::object();
    j["tmemHashes"] = nlohmann::json::array();
    // All TileSlots slots are written, zeros included, so from_json reads each one back into the
    // same slot.
    for (uint64_t hash : key.tmemHashes) {
        j["tmemHashes"].push_back(hash);
    }
    j["combineL"] = key.combineL;
    j["combineH"] = key.combineH;
    j["otherModeL"] = key.otherModeL;
    j["otherModeH"] = key.otherModeH;
    j["geometryMode"] = key.geometryMode;
}

void from_json(const nlohmann::json& j, DrawCallKey& key) {
    requireObject(j, "a draw-call key");
    key = DrawCallKey();
    // A key that carries "textureHashes" gets every slot set to all ones instead of reading
    // tmemHashes.
    if (j.contains("textureHashes")) {
        std::fill(std::begin(key.tmemHashes), std::end(key.tmemHashes), ~0ull);
    } else {
        const nlohmann::json hashes = j.value("tmemHashes", nlohmann::json::array());
        if (!hashes.is_array()) {
            throw nlohmann::json::type_error::create(302, "\"tmemHashes\" must be a list", &hashes);
        }
        // Entries past TileSlots are ignored, and missing ones stay zero from the reset above.
        for (size_t i = 0; i < std::min<size_t>(hashes.size(), DrawCallKey::TileSlots); i++) {
            key.tmemHashes[i] = hashes[i].get<uint64_t>();
        }
    }
    // A single 64-bit "combine" splits into its low word combineL and high word combineH. For
    // example, 0x0000000500000003 gives L 3 and H 5.
    if (j.contains("combine")) {
        const uint64_t combine = j.at("combine").get<uint64_t>();
        key.combineL = uint32_t(combine);
        key.combineH = uint32_t(combine >> 32);
    } else {
        key.combineL = readWord(j, "combineL");
        key.combineH = readWord(j, "combineH");
    }
    key.otherModeL = readWord(j, "otherModeL");
    key.otherModeH = readWord(j, "otherModeH");
    key.geometryMode = readWord(j, "geometryMode");
}

void to_json(nlohmann::json& j, const DrawCallMask& mask) {
    j = nlohmann::json::object();
    j["otherModeL"] = mask.otherModeL;
    j["otherModeH"] = mask.otherModeH;
    j["geometryMode"] = mask.geometryMode;
    j["attribute"] = mask.attribute;
}

void from_json(const nlohmann::json& j, DrawCallMask& mask) {
    requireObject(j, "a draw-call mask");
    mask.otherModeL = readWord(j, "otherModeL");
    mask.otherModeH = readWord(j, "otherModeH");
    mask.geometryMode = readWord(j, "geometryMode");
    mask.attribute = j.value("attribute", uint64_t(0));
}

bool PresetDrawCall::readJson(const nlohmann::json& j) {
    const bool result = PresetBase::readJson(j);
    // Two layouts are accepted: a "filter" object holding key fields plus "enabledAttributes", or
    // separate "key" and "mask" objects. The filter layout compares every other-mode and
    // geometry-mode bit and takes its tests from enabledAttributes, so -1 turns every test on.
    // writeJson always emits the key and mask layout.
    if (j.contains("filter")) {
        const nlohmann::json& filter = j.at("filter");
        key = filter.get<DrawCallKey>();
        mask = DrawCallMask::defaultAll();
        mask.attribute = uint64_t(filter.value("enabledAttributes", int64_t(0)));
    } else {
        key = j.value("key", DrawCallKey());
        mask = j.value("mask", DrawCallMask());
    }
    materialPresetName = j.value("materialPresetName", std::string());
    return result;
}

bool PresetDrawCall::writeJson(nlohmann::json& j) const {
    const bool result = PresetBase::writeJson(j);
    j["key"] = key;
    j["mask"] = mask;
    j["materialPresetName"] = materialPresetName;
    return result;
}

bool PresetDrawCall::matches(const DrawCallKey& other) const {
    const uint64_t tests = mask.attribute;
    // Texture test: both keys must hold the same non-zero hashes in any order, checked by
    // containment in each direction. For example, {5,7,0,...} matches {7,5,0,...} but not
    // {5,0,...}.
    if ((tests & TextureTest) != 0 && !(contained(key, other) && contained(other, key))) {
        return false;
    }
    // Both combiner words must match: the editor edits them as one setting.
    if ((tests & CombineTest) != 0 && (key.combineL != other.combineL || key.combineH != other.combineH)) {
        return false;
    }
    // XOR marks the bits that differ, and only those also set in the mask word count. For example,
    // with mask 0xF0, key 0x12 and other 0x1A, the XOR is 0x08 and the masked result is 0, so the
    // test passes.
    if ((tests & OtherModeTest) != 0 && ((mask.otherModeL & (key.otherModeL ^ other.otherModeL)) != 0 ||
                                         (mask.otherModeH & (key.otherModeH ^ other.otherModeH)) != 0)) {
        return false;
    }
    if ((tests & GeometryModeTest) != 0 && (mask.geometryMode & (key.geometryMode ^ other.geometryMode)) != 0) {
        return false;
    }
    return true;
}

const std::vector<uint32_t>& PresetDrawCallLibrary::findMaterialsInCache(const DrawCallKey& key,
                                                                         const PresetMaterialLibrary& materials) {
    const uint64_t hash = key.hash();
    // operator[] creates entries the first time a hash is seen, so the flag starts false and the
    // list starts empty.
    std::vector<uint32_t>& found = keyMaterials[hash];
    bool& resolved = resolvedKeys[hash];
    if (resolved) {
        return found;
    }
    // Set before the scan, so later calls return this list as it stands until clearCache runs.
    resolved = true;
    for (const auto& [name, preset] : presetMap) {
        if (!preset.enabled || !preset.matches(key)) {
            continue;
        }
        const auto material = materials.presetMap.find(preset.materialPresetName);
        // A preset naming a material absent from the material library contributes nothing.
        if (material == materials.presetMap.end()) {
            continue;
        }
        uint32_t index = 0;
        // Each material name is copied into materialCache once and then shared by index among
        // every key that uses it.
        const auto cached = materialIndexMap.find(preset.materialPresetName);
        if (cached != materialIndexMap.end()) {
            index = cached->second;
        } else {
            index = uint32_t(materialCache.size());
            materialCache.push_back(material->second);
            materialIndexMap.emplace(preset.materialPresetName, index);
        }
        found.push_back(index);
    }
    return found;
}

void PresetDrawCallLibrary::clearCache() {
    // All four are dropped together so that indices stored in keyMaterials never point past
    // materialCache.
    materialCache.clear();
    materialIndexMap.clear();
    keyMaterials.clear();
    resolvedKeys.clear();
}

void PresetDrawCallLibrary::updateMaterialInCache(const std::string& name, const PresetMaterial& material) {
    // Only materials already in the cache are replaced, in place, so the indices stored per key
    // stay valid; uncached names are ignored.
    const auto cached = materialIndexMap.find(name);
    if (cached != materialIndexMap.end()) {
        materialCache[cached->second] = material;
    }
}

} // namespace Vesk
