#pragma once
// What the texture cache knows of texture packs: the replacement textures
// loaded so far with the number of texture-map slots that use each, the loaded
// textures nobody uses (evicted, oldest first, when the pool is over its
// limit), the per-pack tables a load fills, the low-mip placeholders and the
// editable database of a single folder pack.
//
// Threads: a member of the texture map; every field and operation is used
// under the texture cache's cacheMutex (the upload thread, pack loading and
// editing on the Gfx Thread, the frame renderer). The file systems are shared
// with the stream threads and the upload thread, which read files through their
// own copies of the pointers outside the lock.

#include <cstdint>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vesk_textures/vesk_filesystem.h"
#include "vesk_textures/vesk_replacement_database.h"
#include "vesk_textures/vesk_texture.h"

namespace Vesk {

// A low-mip texture of a pack, shown while the full image streams in.
struct LowMipCacheTexture {
    std::unique_ptr<Texture> texture;
    // The upload thread recorded the barrier that makes it readable by shaders.
    bool transitioned = false;
};

using LowMipCacheTextureMap = std::unordered_map<std::string, LowMipCacheTexture>;
using ResolvedPathMap = std::unordered_map<uint64_t, ReplacementResolvedPath>;

class ReplacementMap {
public:
    struct MapEntry {
        uint32_t directoryIndex = 0;
        std::string relativePath;
        std::unique_ptr<Texture> texture;
        // Texture-map slots that hold the texture as a referenced replacement.
        uint32_t references = 0;
        // Its node in unreferencedTextures, or the list's end.
        std::list<Texture*>::iterator unreferencedIterator;
    };

    ReplacementMap();
    ~ReplacementMap();
    ReplacementMap(const ReplacementMap&) = delete;
    ReplacementMap& operator=(const ReplacementMap&) = delete;

    // XXH3-64 of the pack index (4 bytes, little-endian) and the path.
    uint64_t hashFromRelativePath(uint32_t directoryIndex, const std::string& relativePath) const;
    Texture* getFromRelativePath(uint32_t directoryIndex, const std::string& relativePath) const;
    // Registers a texture loaded for the pack and path and returns the texture
    // registered for them. A path is registered once: when it already has a
    // texture, that one is returned and `texture` is left with the caller. An
    // evictable texture starts unreferenced; a preloaded one (not evictable)
    // counts as used at once and stays until the packs are cleared.
    Texture* addLoadedTexture(std::unique_ptr<Texture>& texture, uint32_t directoryIndex,
                              const std::string& relativePath, bool evictable);
    // Whether the texture was registered as evictable (slots then hold a
    // reference on it while they show it).
    bool isEvictable(const Texture* texture) const;
    void incrementReference(Texture* texture);
    void decrementReference(Texture* texture);
    // Drops unreferenced textures, the one unused longest first, until the
    // pool is within its limit or none is left; hands them over to `evicted`.
    void evict(std::vector<std::unique_ptr<Texture>>& evicted);
    // Forgets every pack and texture (handed over to `evicted`); the pool limit
    // stays.
    void clear(std::vector<std::unique_ptr<Texture>>& evicted);
    // The database as JSON indented by 4 and a line end; false on a stream or
    // JSON error (the latter named on standard error).
    bool saveDatabase(std::ostream& stream) const;
    // Drops database entries without a path whose hash names no file of the
    // first pack.
    void removeUnusedEntriesFromDatabase();

    // Keyed by hashFromRelativePath.
    std::unordered_map<uint64_t, MapEntry> loadedTextureMap;
    // Every evictable texture to its loadedTextureMap key.
    std::unordered_map<const Texture*, uint64_t> entryByTexture;
    // Evictable textures without a reference; front = most recently unused.
    std::list<Texture*> unreferencedTextures;
    // Distinct hash versions of the loaded packs, ascending.
    std::vector<uint32_t> hashVersions;
    LowMipCacheTextureMap lowMipCacheTextures;
    // Per pack, by directory index.
    std::vector<std::shared_ptr<const FileSystem>> fileSystems;
    std::vector<ResolvedPathMap> resolvedPathMaps;
    std::vector<uint32_t> packHashVersions;
    // Paths queued for streaming or preloading.
    std::vector<std::unordered_set<std::string>> requestedPaths;
    // Replacement checks waiting for a streamed file, by its path.
    std::vector<std::unordered_multimap<std::string, ReplacementResolvedPath>> waitingChecks;
    // The list last given to the loader.
    std::vector<ReplacementDirectory> directories;
    // Bytes of replacement textures in use (referenced, preloaded, low-mip).
    uint64_t usedMemory = 0;
    // Bytes of every loaded replacement texture.
    uint64_t cachedMemory = 0;
    // Limit of cachedMemory; 0 until set.
    uint64_t maxMemory = 0;
    // The database of a single loaded folder pack, else the defaults.
    ReplacementDatabase database;
    bool singleDirectoryLoaded = false;
};

} // namespace Vesk
