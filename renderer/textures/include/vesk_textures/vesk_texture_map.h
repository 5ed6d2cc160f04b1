#pragma once
// The slot table of the texture cache. A TMEM hash maps to a slot, the number
// the shaders index textures by; a slot keeps its number while its texture
// lives and freed numbers are reused first. Each slot may also show a
// replacement texture from a pack. A least-recently-used list ages the slots:
// a texture used over a long span survives up to 128 frames of disuse, one
// used only briefly after its creation 8.
//
// Threads: no lock of its own; every caller holds the texture cache's
// cacheMutex (the upload thread adds and replaces, the frame renderer on the
// workload thread looks up and copies the lists, the Gfx Thread evicts).
// Frame numbers are the front end's workload ids.

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "hlsl/interop.h"
#include "vesk_textures/vesk_replacement_map.h"
#include "vesk_textures/vesk_texture.h"

namespace Vesk {

class TextureMap {
public:
    struct Access {
        uint32_t slot = 0;
        // The last use.
        uint64_t frame = 0;
    };

    TextureMap();
    // The slots' textures and the evicted ones go first, then the replacement map.
    ~TextureMap();
    TextureMap(const TextureMap&) = delete;
    TextureMap& operator=(const TextureMap&) = delete;

    // A new TMEM texture in a free slot (or a new one). A hash already mapped
    // then leads to the new slot; the old one stays until it is evicted.
    void add(uint64_t hash, uint64_t creationFrame, std::unique_ptr<Texture> texture);
    // Shows `replacement` (never null) in the slot of the hash, if it is mapped.
    // With `referenced` the slot holds a reference in the replacement map.
    void replace(uint64_t hash, Texture* replacement, bool shiftHalf, bool referenced);
    // Looks the hash up and marks its slot used at `frame`; false (slot 0) when
    // it is not mapped.
    bool use(uint64_t hash, uint64_t frame, uint32_t& textureIndex, interop::float2& textureScale,
             interop::float3& textureDimensions, bool& hasReplacement, bool& hasMipmaps, bool& shiftHalf);
    // Frees the slots unused for long enough; true when it freed any.
    // `evictedHashes` receives the hashes that no longer lead to a slot. The
    // textures wait in evictedTextures.
    bool evict(uint64_t frame, std::vector<uint64_t>& evictedHashes);
    // Every slot shows its TMEM texture again; references are not released (the
    // replacement map is cleared right after).
    void clearReplacements();

    // The slot's TMEM texture, null for a free slot; indices are not checked.
    Texture* get(uint32_t index) const { return textures[index].get(); }
    uint32_t getMaxIndex() const { return uint32_t(textures.size()); }

    // What the frame renderer copies once per recorded frame (and pack
    // reloading reads), all indexed by slot.
    Texture* replacement(uint32_t index) const { return replacements[index]; }
    uint64_t hash(uint32_t index) const { return hashes[index]; }
    const std::vector<uint32_t>& getSlotVersions() const { return slotVersions; }
    const std::vector<uint32_t>& getFreeSlots() const { return freeSlots; }
    uint32_t getMapVersion() const { return mapVersion; }

    // Textures removed from slots, and replacement textures the replacement map
    // dropped, until the texture cache's lock count returns to 0.
    std::vector<std::unique_ptr<Texture>> evictedTextures;
    ReplacementMap replacementMap;
    // Flipped by the developer key (F4); when false lookups ignore replacements.
    bool replacementsEnabled = true;

private:
    uint32_t takeSlot();
    void touch(uint32_t slot, uint64_t frame);
    void releaseReplacement(uint32_t slot);

    std::unordered_map<uint64_t, uint32_t> slotByHash;
    std::vector<std::unique_ptr<Texture>> textures;
    std::vector<interop::float3> textureDimensions;
    std::vector<Texture*> replacements;
    std::vector<interop::float3> replacementDimensions;
    std::vector<bool> replacementShiftHalf;
    std::vector<bool> replacementReferenced;
    std::vector<interop::float2> replacementScales;
    std::vector<uint64_t> hashes;
    std::vector<uint32_t> freeSlots;
    // Only grow: the frame renderer compares them with its copies.
    std::vector<uint32_t> slotVersions;
    std::vector<uint64_t> creationFrames;
    uint32_t mapVersion = 0;
    // Most recently used first; one node per live slot.
    std::list<Access> accessList;
    std::vector<std::list<Access>::iterator> accessIterators;
};

} // namespace Vesk
