/*
 * Keeps GPU textures in reusable numbered slots, using parallel per-slot vectors, a hash-to-slot
 * map and an access list ordered newest first. add fills a slot, use looks a hash up and moves its
 * slot to the front, and evict walks the list from the oldest end to free slots idle for long
 * enough. Replacement textures can be attached to a slot; a reference in replacementMap is taken
 * when one is attached with referenced set and released when it changes or the slot is evicted.
 * slotVersions and mapVersion are bumped on changes so holders of slot data can tell it is stale.
 */
#include "vesk_textures/vesk_texture_map.h"

#include <algorithm>

namespace Vesk {

namespace {

// Frames of disuse a texture survives: its span of use, within these bounds.
constexpr uint64_t MinimumLifetime = 8;
constexpr uint64_t MaximumLifetime = 128;

interop::float3 dimensionsOf(const Texture& texture, float third) {
    return {float(texture.width), float(texture.height), third};
}

} // namespace

TextureMap::TextureMap() = default;

TextureMap::~TextureMap() {
    textures.clear();
    evictedTextures.clear();
}

// Reuses the most recently freed slot first; otherwise grows every per-slot vector by one
// together, so all stay the same length and any slot index is valid in each. accessList.end()
// marks a slot that is not in the access list.
uint32_t TextureMap::takeSlot() {
    if (!freeSlots.empty()) {
        const uint32_t slot = freeSlots.back();
        freeSlots.pop_back();
        return slot;
    }
    const uint32_t slot = uint32_t(textures.size());
    textures.emplace_back();
    textureDimensions.push_back({0.0f, 0.0f, 0.0f});
    replacements.push_back(nullptr);
    replacementDimensions.push_back({0.0f, 0.0f, 0.0f});
    replacementShiftHalf.push_back(false);
    replacementReferenced.push_back(false);
    replacementScales.push_back({1.0f, 1.0f});
    hashes.push_back(0);
    slotVersions.push_back(0);
    creationFrames.push_back(0);
    accessIterators.push_back(accessList.end());
    return slot;
}

// Adding a hash whose old slot is still live remaps the hash to the new slot; the old slot stays
// until evict frees it. The new slot enters the access list at the front, with its creation frame
// as its last use.
void TextureMap::add(uint64_t hash, uint64_t creationFrame, std::unique_ptr<Texture> texture) {
    const uint32_t slot = takeSlot();
    slotByHash[hash] = slot;
    textureDimensions[slot] = dimensionsOf(*texture, 1.0f);
    textures[slot] = std::move(texture);
    replacements[slot] = nullptr;
    replacementShiftHalf[slot] = false;
    replacementReferenced[slot] = false;
    replacementScales[slot] = {1.0f, 1.0f};
    hashes[slot] = hash;
    // Bumped rather than reset, so a reused slot does not repeat a version it had before.
    slotVersions[slot]++;
    creationFrames[slot] = creationFrame;
    mapVersion++;
    accessList.push_front({slot, creationFrame});
    accessIterators[slot] = accessList.begin();
}

// Only replacements attached with referenced set hold a count in replacementMap, so only those are
// decremented.
void TextureMap::releaseReplacement(uint32_t slot) {
    if (replacementReferenced[slot] && replacements[slot] != nullptr) {
        replacementMap.decrementReference(replacements[slot]);
    }
}

void TextureMap::replace(uint64_t hash, Texture* replacement, bool shiftHalf, bool referenced) {
    auto found = slotByHash.find(hash);
    if (found == slotByHash.end()) {
        return;
    }
    const uint32_t slot = found->second;
    // Attaching the same replacement again only updates the shift, so its reference is neither
    // taken twice nor released.
    if (replacements[slot] == replacement) {
        replacementShiftHalf[slot] = shiftHalf;
        return;
    }
    releaseReplacement(slot);
    replacements[slot] = replacement;
    replacementShiftHalf[slot] = shiftHalf;
    replacementReferenced[slot] = referenced;
    const Texture& tmem = *textures[slot];
    // Scale is replacement size over TMEM size: a 256x128 replacement for a 64x32 texture gives
    // {4, 4}.
    replacementScales[slot] = {float(replacement->width) / float(tmem.width),
                               float(replacement->height) / float(tmem.height)};
    replacementDimensions[slot] = dimensionsOf(*replacement, float(replacement->mipmaps));
    slotVersions[slot]++;
    mapVersion++;
    if (referenced) {
        replacementMap.incrementReference(replacement);
    }
}

// On a miss returns false with textureIndex 0. On a hit it reports the replacement's scale,
// dimensions and mipmap flag when replacements are enabled, or else the plain texture's
// dimensions, and marks the slot as used in frame.
bool TextureMap::use(uint64_t hash, uint64_t frame, uint32_t& textureIndex, interop::float2& textureScale,
                     interop::float3& textureDimensionsOut, bool& hasReplacement, bool& hasMipmaps, bool& shiftHalf) {
    textureScale = {1.0f, 1.0f};
    hasMipmaps = false;
    shiftHalf = false;
    auto found = slotByHash.find(hash);
    if (found == slotByHash.end()) {
        textureIndex = 0;
        return false;
    }
    const uint32_t slot = found->second;
    textureIndex = slot;
    const Texture* replacement = replacementsEnabled ? replacements[slot] : nullptr;
    hasReplacement = replacement != nullptr;
    if (replacement != nullptr) {
        textureScale = replacementScales[slot];
        textureDimensionsOut = replacementDimensions[slot];
        hasMipmaps = replacement->mipmaps > 1;
        shiftHalf = replacementShiftHalf[slot];
    } else {
        textureDimensionsOut = textureDimensions[slot];
    }
    touch(slot, frame);
    return true;
}

// Moves the slot's node to the front so the list stays ordered by last use, newest first; a slot
// whose iterator is end() is only inserted.
void TextureMap::touch(uint32_t slot, uint64_t frame) {
    if (accessIterators[slot] != accessList.end()) {
        accessList.erase(accessIterators[slot]);
    }
    accessList.push_front({slot, frame});
    accessIterators[slot] = accessList.begin();
}

bool TextureMap::evict(uint64_t frame, std::vector<uint64_t>& evictedHashes) {
    evictedHashes.clear();
    bool freed = false;
    auto node = accessList.end();
    while (node != accessList.begin()) {
        --node;
        const uint32_t slot = node->slot;
        const uint64_t lastUse = node->frame;
        // The allowed idle time is how long the texture had been in use, clamped to 8..128 frames.
        // Example: created at 100 and last used at 110 gives 10, so it is freed from frame 120 on;
        // one never used after frame 100 gets 8 and is freed from frame 108.
        const uint64_t threshold = std::clamp(lastUse - creationFrames[slot], MinimumLifetime, MaximumLifetime);
        if (frame - lastUse < threshold) {
            // Every node in front of one used in this frame was used in it too.
            if (lastUse == frame) {
                break;
            }
            // Older nodes may still expire, since each has its own threshold.
            continue;
        }
        const uint64_t hash = hashes[slot];
        // The texture moves into evictedTextures instead of being destroyed here.
        evictedTextures.push_back(std::move(textures[slot]));
        replacementScales[slot] = {1.0f, 1.0f};
        hashes[slot] = 0;
        creationFrames[slot] = 0;
        freeSlots.push_back(slot);
        accessIterators[slot] = accessList.end();
        // The hash may lead to a newer slot by now (added again); that mapping
        // stays, and the hash is still uploaded.
        auto mapped = slotByHash.find(hash);
        if (mapped != slotByHash.end() && mapped->second == slot) {
            slotByHash.erase(mapped);
            evictedHashes.push_back(hash);
        }
        freed = true;
        // erase returns the node after the removed one, so the backward walk resumes from the
        // right place.
        node = accessList.erase(node);
        releaseReplacement(slot);
        replacements[slot] = nullptr;
        replacementShiftHalf[slot] = false;
        replacementReferenced[slot] = false;
    }
    return freed;
}

// Detaches every replacement and bumps the version of each slot that had one, so users of that
// slot see the change.
void TextureMap::clearReplacements() {
    for (uint32_t slot = 0; slot < replacements.size(); slot++) {
        if (replacements[slot] != nullptr) {
            replacements[slot] = nullptr;
            replacementShiftHalf[slot] = false;
            replacementReferenced[slot] = false;
            slotVersions[slot]++;
        }
    }
    mapVersion++;
}

} // namespace Vesk
