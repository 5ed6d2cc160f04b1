/*
 * Holds loaded replacement textures keyed by a hash of directory index and relative path, and
 * tracks whether each one is referenced. Evictable textures sit in an unreferenced list while
 * nothing uses them; incrementReference and decrementReference move them out and back while
 * adjusting usedMemory. evict drops textures from the back of that list while cachedMemory exceeds
 * maxMemory, and clear drops everything; both hand ownership to the caller through a vector. The
 * map also holds the database, which it can save or prune.
 */
#include "vesk_textures/vesk_replacement_map.h"


#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace Vesk {

ReplacementMap::ReplacementMap() = default;

ReplacementMap::~ReplacementMap() {
    loadedTextureMap.clear();
    lowMipCacheTextures.clear();
}

// The index is hashed as four little-endian bytes whatever the host order, then the path bytes;
// index 1 contributes 01 00 00 00.
uint64_t ReplacementMap::hashFromRelativePath(uint32_t directoryIndex, const std::string& relativePath) const {
    const uint8_t index[4] = {uint8_t(directoryIndex), uint8_t(directoryIndex >> 8), uint8_t(directoryIndex >> 16),
                              uint8_t(directoryIndex >> 24)};
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, index, sizeof(index));
    XXH3_64bits_update(&state, relativePath.data(), relativePath.size());
    return XXH3_64bits_digest(&state);
}

Texture* ReplacementMap::getFromRelativePath(uint32_t directoryIndex, const std::string& relativePath) const {
    auto found = loadedTextureMap.find(hashFromRelativePath(directoryIndex, relativePath));
    return found != loadedTextureMap.end() ? found->second.texture.get() : nullptr;
}

// Ownership is taken from texture only when the key is new; on a duplicate the caller's pointer is
// left as it is.
Texture* ReplacementMap::addLoadedTexture(std::unique_ptr<Texture>& texture, uint32_t directoryIndex,
                                          const std::string& relativePath, bool evictable) {
    const uint64_t key = hashFromRelativePath(directoryIndex, relativePath);
    auto [entry, inserted] = loadedTextureMap.try_emplace(key);
    if (!inserted) {
        // The file was also loaded another way meanwhile (a stall check before
        // its stream result): the first stays, so slots and the unused list
        // never point at a texture the map no longer holds.
        return entry->second.texture.get();
    }
    MapEntry& e = entry->second;
    e.directoryIndex = directoryIndex;
    e.relativePath = relativePath;
    e.texture = std::move(texture);
    // end() marks an entry as not in the unreferenced list, which non-evictable entries keep.
    e.unreferencedIterator = unreferencedTextures.end();
    Texture* registered = e.texture.get();
    cachedMemory += registered->memorySize;
    // Non-evictable textures count as used at once and never enter entryByTexture, so isEvictable
    // is false for them and the at() lookups in the reference methods throw for them.
    if (!evictable) {
        usedMemory += registered->memorySize;
        return registered;
    }
    // A new evictable texture starts unreferenced at the front, so it is the last of the current
    // unreferenced ones to be evicted.
    unreferencedTextures.push_front(registered);
    e.unreferencedIterator = unreferencedTextures.begin();
    entryByTexture[registered] = key;
    return registered;
}

bool ReplacementMap::isEvictable(const Texture* texture) const { return entryByTexture.count(texture) != 0; }

// Only the step from 0 to 1 takes the texture off the list and adds it to usedMemory; later
// increments only raise the count.
void ReplacementMap::incrementReference(Texture* texture) {
    MapEntry& entry = loadedTextureMap.at(entryByTexture.at(texture));
    if (entry.references == 0) {
        unreferencedTextures.erase(entry.unreferencedIterator);
        entry.unreferencedIterator = unreferencedTextures.end();
        usedMemory += texture->memorySize;
    }
    entry.references++;
}

// References must be above zero; on reaching zero the texture goes to the front, so evict takes
// the longest-unreferenced from the back.
void ReplacementMap::decrementReference(Texture* texture) {
    MapEntry& entry = loadedTextureMap.at(entryByTexture.at(texture));
    entry.references--;
    if (entry.references == 0) {
        unreferencedTextures.push_front(texture);
        entry.unreferencedIterator = unreferencedTextures.begin();
        usedMemory -= texture->memorySize;
    }
}

void ReplacementMap::evict(std::vector<std::unique_ptr<Texture>>& evicted) {
    // With max 100, cached 150 and back textures of 30 and 40, the first removal leaves 120, the
    // second 80, then the loop stops; referenced textures never leave, so cached can stay above
    // max.
    while (maxMemory < cachedMemory && !unreferencedTextures.empty()) {
        Texture* texture = unreferencedTextures.back();
        unreferencedTextures.pop_back();
        auto key = entryByTexture.find(texture);
        auto entry = loadedTextureMap.find(key->second);
        // A later check requests the file again.
        if (entry->second.directoryIndex < requestedPaths.size()) {
            requestedPaths[entry->second.directoryIndex].erase(entry->second.relativePath);
        }
        cachedMemory -= texture->memorySize;
        // The texture is moved out to the caller, not destroyed here.
        evicted.push_back(std::move(entry->second.texture));
        loadedTextureMap.erase(entry);
        entryByTexture.erase(key);
    }
}

// Low-mip cache textures are handed over too; then every index, counter and the database are
// reset.
void ReplacementMap::clear(std::vector<std::unique_ptr<Texture>>& evicted) {
    for (auto& [key, entry] : loadedTextureMap) {
        evicted.push_back(std::move(entry.texture));
    }
    for (auto& [path, lowMip] : lowMipCacheTextures) {
        evicted.push_back(std::move(lowMip.texture));
    }
    loadedTextureMap.clear();
    entryByTexture.clear();
    unreferencedTextures.clear();
    lowMipCacheTextures.clear();
    directories.clear();
    hashVersions.clear();
    fileSystems.clear();
    resolvedPathMaps.clear();
    packHashVersions.clear();
    requestedPaths.clear();
    waitingChecks.clear();
    singleDirectoryLoaded = false;
    usedMemory = 0;
    cachedMemory = 0;
    database = ReplacementDatabase();
}

bool ReplacementMap::saveDatabase(std::ostream& stream) const { return writeReplacementDatabase(stream, database); }

// A texture with a path is kept; a pathless one is kept only if the first resolved path map has a
// non-empty relative path for its vesk hash. With no resolved maps, all pathless entries go.
void ReplacementMap::removeUnusedEntriesFromDatabase() {
    std::vector<ReplacementTexture> kept;
    for (const ReplacementTexture& texture : database.textures) {
        bool keep = !texture.path.empty();
        if (!keep && !resolvedPathMaps.empty()) {
            auto resolved = resolvedPathMaps[0].find(ReplacementDatabase::stringToHash(texture.hashes.vesk));
            keep = resolved != resolvedPathMaps[0].end() && !resolved->second.relativePath.empty();
        }
        if (keep) {
            kept.push_back(texture);
        }
    }
    database.textures = std::move(kept);
    // The hash maps are rebuilt because the texture list changed.
    database.buildHashMaps();
}

} // namespace Vesk
