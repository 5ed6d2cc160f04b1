/*
 * Turns TMEM contents into 64-bit texture hashes and queues each hash's GPU upload through the
 * texture cache at most once. uploadedHashes holds every hash already queued, so the same contents
 * are not queued again until removeHashes erases that hash. Whole-texture loads hash through
 * TMEMHasher at the current version, while raw ranges hash the clamped bytes plus their position.
 * While a dump folder is set, the upload paths also pass each texture to dumpTexture.
 */
#include "vesk_textures/vesk_texture_manager.h"

#include <algorithm>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "vesk_dl/vesk_state.h"
#include "vesk_textures/vesk_rdp_tmem.h"
#include "vesk_textures/vesk_texture_cache.h"

namespace Vesk {

namespace {

constexpr uint16_t TMEMSize = uint16_t(TMEMBytes);
// Largest side a dump is written for.
constexpr uint16_t DumpSideLimit = 4096;

} // namespace

TextureManager::TextureManager(TextureCache* textureCache) : textureCache(textureCache) {}

uint64_t TextureManager::uploadTexture(const State& state, const LoadTile& loadTile, uint64_t creationFrame,
                                       uint16_t width, uint16_t height, uint32_t tlut) {
    const uint8_t* tmem = state.rdp->tmem;
    const uint64_t hash = TMEMHasher::hash(tmem, loadTile, width, height, tlut, TMEMHasher::CurrentHashVersion);
    // insert(...).second is true only for a hash not yet in the set, so identical TMEM contents
    // reach queueGPUUploadTMEM once until removeHashes erases the hash.
    if (uploadedHashes.insert(hash).second) {
        textureCache->queueGPUUploadTMEM(hash, creationFrame, tmem, TMEMSize, width, height, tlut, loadTile, true);
    }
    if (!dumpFolderPath.empty()) {
        dumpTexture(hash, state, loadTile, width, height, tlut, true);
    }
    return hash;
}

uint64_t TextureManager::uploadTMEM(const State& state, const LoadTile& loadTile, uint64_t creationFrame,
                                    uint16_t offset, uint16_t byteCount, uint16_t width, uint16_t height,
                                    uint32_t tlut) {
    const uint8_t* tmem = state.rdp->tmem;
    offset = std::min(offset, TMEMSize);
    // Clamping keeps the range inside TMEM: an offset past the end becomes the end, and byteCount
    // then shrinks to what remains, possibly zero.
    byteCount = std::min<uint16_t>(byteCount, TMEMSize - offset);
    // The range's position and length are part of the identity, little-endian.
    const uint8_t trailer[4] = {uint8_t(offset), uint8_t(offset >> 8), uint8_t(byteCount), uint8_t(byteCount >> 8)};
    XXH3_state_t hasher;
    XXH3_64bits_reset(&hasher);
    XXH3_64bits_update(&hasher, tmem + offset, byteCount);
    // Example: offset 0x0120 with byteCount 0x0040 appends the bytes 20 01 40 00, so equal bytes
    // read from another offset or length hash differently.
    XXH3_64bits_update(&hasher, trailer, sizeof(trailer));
    const uint64_t hash = XXH3_64bits_digest(&hasher);
    if (uploadedHashes.insert(hash).second) {
        textureCache->queueGPUUploadTMEM(hash, creationFrame, tmem, TMEMSize, width, height, 0, LoadTile{}, false);
    }
    // Dumps are written only when both sides lie in 1..DumpSideLimit.
    if (!dumpFolderPath.empty() && width >= 1 && width <= DumpSideLimit && height >= 1 && height <= DumpSideLimit) {
        dumpTexture(hash, state, loadTile, width, height, tlut, false);
    }
    return hash;
}

// Registers a caller-chosen hash for a texture with no TMEM data, under the same once-per-hash
// rule.
void TextureManager::uploadEmpty(uint64_t creationFrame, uint16_t width, uint16_t height, uint64_t hash) {
    if (uploadedHashes.insert(hash).second) {
        textureCache->queueGPUUploadTMEM(hash, creationFrame, nullptr, 0, width, height, 0, LoadTile{}, false);
    }
}

void TextureManager::removeHashes(const std::vector<uint64_t>& hashes) {
    for (const uint64_t hash : hashes) {
        uploadedHashes.erase(hash);
    }
}

void TextureManager::setDumpFolder(const std::filesystem::path& folder) {
    // A new folder gets every texture in use again; stopping keeps the set.
    if (!folder.empty()) {
        dumpedHashes.clear();
    }
    dumpFolderPath = folder;
}

} // namespace Vesk
