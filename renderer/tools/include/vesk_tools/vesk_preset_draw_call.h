#pragma once
// Draw-call presets: a material preset attached to every draw call whose key
// (textures and RDP state) matches a recorded key under a mask. The frame state
// keys every draw call of every frame and asks the library for the materials
// that apply; the answers are memoised per key hash until the cache is cleared.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vesk_dl/vesk_draw_call.h"
#include "vesk_dl/vesk_draw_data.h"
#include "vesk_tools/vesk_preset.h"
#include "vesk_tools/vesk_preset_inspector.h"
#include "vesk_tools/vesk_preset_material.h"

namespace Vesk {

// Hashed and compared as its 88-byte image: the eight hashes as little-endian
// 64-bit words, the five 32-bit words, four zero bytes.
struct DrawCallKey {
    static constexpr uint32_t TileSlots = 8;

    // Slot i: the TMEM hash of the call's tile i; 0 for a tile without a hash,
    // a tile that samples a framebuffer tile copy, or no such tile.
    uint64_t tmemHashes[TileSlots] = {};
    uint32_t combineL = 0;
    uint32_t combineH = 0;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    uint32_t padding = 0;

    // Tiles past the eighth have no slot.
    static DrawCallKey fromDrawCall(const DrawCall& call, const DrawData& drawData);
    // XXH3-64 of the image, seed 0.
    uint64_t hash() const;
    bool operator==(const DrawCallKey& other) const;
};

static_assert(sizeof(DrawCallKey) == 88);

// Which parts of a key a preset tests.
struct DrawCallMask {
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    // One bit per draw attribute; only Combine (7), Texture (8), OtherMode (9)
    // and GeometryMode (11) test anything.
    uint64_t attribute = 0;

    static DrawCallMask defaultAll();
};

// Key and mask objects, with the older key forms ("textureHashes", "combine").
void to_json(nlohmann::json& j, const DrawCallKey& key);
void from_json(const nlohmann::json& j, DrawCallKey& key);
void to_json(nlohmann::json& j, const DrawCallMask& mask);
void from_json(const nlohmann::json& j, DrawCallMask& mask);

class PresetDrawCall : public PresetBase {
public:
    // Also reads the older entries whose key sat under "filter".
    bool readJson(const nlohmann::json& j) override;
    bool writeJson(nlohmann::json& j) const override;
    bool matches(const DrawCallKey& other) const;

    DrawCallKey key;
    DrawCallMask mask;
    std::string materialPresetName;
};

class PresetDrawCallLibrary : public PresetLibrary<PresetDrawCall> {
public:
    // Indices into materialCache of the materials of the enabled presets that
    // match the key, in the presets' name order (a later one overrides an
    // earlier one where both set a parameter).
    const std::vector<uint32_t>& findMaterialsInCache(const DrawCallKey& key, const PresetMaterialLibrary& materials);
    void clearCache();
    // Replaces the cached copy of that material, if there is one.
    void updateMaterialInCache(const std::string& name, const PresetMaterial& material);

    // Copies of material presets in first-use order; indices stay while the
    // cache lives.
    std::vector<PresetMaterial> materialCache;
    std::unordered_map<std::string, uint32_t> materialIndexMap;
    // Key hash -> material indices in insertion order; a key hash is present
    // in resolvedKeys (true) once its materials were worked out.
    std::unordered_map<uint64_t, std::vector<uint32_t>> keyMaterials;
    std::unordered_map<uint64_t, bool> resolvedKeys;
};

// The editor of the draw-call library, for a window named "Draw call library".
class PresetDrawCallLibraryInspector : public PresetLibraryInspector<PresetDrawCall, PresetDrawCallLibrary> {
public:
    PresetDrawCallLibraryInspector();
    // Prepares a new preset for the key; the next inspectLibrary asks its name.
    void promptForNew(const DrawCallKey& key);
    void inspectLibrary(PresetDrawCallLibrary& library, sorvo::RenderWindow window);
    void inspectSelection(PresetDrawCallLibrary& library, const PresetMaterialLibrary& materials);

    char windowName[32];
    // The template "New preset" copies.
    PresetDrawCall newPreset;
    bool promptPending = false;
    bool scrollToSelection = false;
};

} // namespace Vesk
