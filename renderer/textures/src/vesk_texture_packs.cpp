// Pack loading, clearing and lookup. A load builds every table of the new
// packs (and uploads their low-mip caches) on its own, installs them under
// cacheMutex in one step, and only then queues the preloads and waits for
// them, with no lock held: frames keep looking textures up meanwhile.
#include <cstdio>
#include <set>

#include "vesk_textures/vesk_rdp_tmem.h"
#include "vesk_textures/vesk_texture_cache.h"

namespace Vesk {

namespace {

// The tables of the packs being loaded, before they are installed.
struct PackTables {
    // fileSystems, resolvedPathMaps, packHashVersions and requestedPaths are indexed by the pack's
    // position in the directory list.
    std::vector<std::shared_ptr<const FileSystem>> fileSystems;
    std::vector<ResolvedPathMap> resolvedPathMaps;
    std::vector<uint32_t> packHashVersions;
    std::vector<std::unordered_set<std::string>> requestedPaths;
    // The distinct hash versions across all packs, kept sorted and without duplicates.
    std::set<uint32_t> hashVersions;
    LowMipCacheTextureMap lowMipCacheTextures;
    // Bytes taken by the low-mip textures, added to the map's memory counters when installed.
    uint64_t lowMipBytes = 0;
    // The database of a single folder pack, editable once installed.
    ReplacementDatabase database;
    bool singleDirectoryLoaded = false;
};

// A regular file opens as a zip and a folder as a directory; anything else, including a status
// that cannot be read, gives null. Only a folder that is the sole entry of the list sets
// singleDirectoryLoaded, which is what makes a pack editable.
std::shared_ptr<const FileSystem> openPack(const ReplacementDirectory& directory, size_t listSize,
                                           bool& singleDirectoryLoaded) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(directory.dirOrZipPath, error);
    if (std::filesystem::is_regular_file(status)) {
        std::shared_ptr<const FileSystem> zip = FileSystemZip::create(directory.dirOrZipPath, directory.zipBasePath);
        if (zip == nullptr) {
            fprintf(stderr, "Failed to load file system as a pack for replacements.\n");
        }
        return zip;
    }
    if (std::filesystem::is_directory(status)) {
        singleDirectoryLoaded = listSize == 1;
        return std::make_shared<FileSystemDirectory>(directory.dirOrZipPath);
    }
    fprintf(stderr, "Failed to identify what type of filesystem the path is.\n");
    return nullptr;
}

// Zero size counts as failure, so an empty file is treated like a missing one.
bool readFile(const FileSystem& fileSystem, const std::string& name, std::vector<uint8_t>& bytes) {
    const size_t size = fileSystem.getSize(name);
    if (size == 0) {
        return false;
    }
    bytes.resize(size);
    return fileSystem.load(name, bytes.data(), size);
}

// The pack's database resolved to its files; a pack whose database is
// missing, unreadable or of a later hash version replaces nothing.
void readDatabase(const FileSystem& fileSystem, uint32_t index, PackTables& tables) {
    std::vector<uint8_t> bytes;
    if (!readFile(fileSystem, ReplacementDatabaseFilename, bytes)) {
        return;
    }
    ReplacementDatabase database;
    try {
        // Parsed with exceptions enabled and comments not ignored; any JSON error leaves the pack
        // without a database.
        from_json(nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, true, false), database);
    } catch (const nlohmann::json::exception& e) {
        fprintf(stderr, "JSON parsing error: %s\n", e.what());
        return;
    }
    const uint32_t version = database.configuration.hashVersion;
    // addResolvedPaths indexes an array of CurrentHashVersion + 1 entries by version, so a larger
    // version must never reach hashVersions.
    if (version > TMEMHasher::CurrentHashVersion) {
        return;
    }
    database.resolvePaths(&fileSystem, index, tables.resolvedPathMaps[index], false, nullptr,
                          &tables.requestedPaths[index]);
    // A pack without a usable database keeps version 0 and an empty resolved table.
    tables.packHashVersions[index] = version;
    tables.hashVersions.insert(version);
    if (tables.singleDirectoryLoaded) {
        tables.database = std::move(database);
    }
}

} // namespace

bool TextureCache::loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories) {
    // The old packs go first, so a failed load leaves no packs installed.
    clearReplacementDirectories();

    PackTables tables;
    for (const ReplacementDirectory& directory : directories) {
        std::shared_ptr<const FileSystem> fileSystem = openPack(directory, directories.size(), tables.singleDirectoryLoaded);
        if (fileSystem == nullptr) {
            std::lock_guard lock(cacheMutex);
            // On failure only the directory list is recorded; the tables built so far are dropped
            // and the result is false.
            textureMap.replacementMap.directories = directories;
            return false;
        }
        tables.fileSystems.push_back(std::move(fileSystem));
    }
    const size_t count = tables.fileSystems.size();
    tables.resolvedPathMaps.resize(count);
    tables.packHashVersions.assign(count, 0);
    tables.requestedPaths.resize(count);

    // All low-mip caches go up in one submission. Packs are read from the
    // last, so a path several packs hold keeps the last pack's texture.
    std::vector<std::unique_ptr<sorvo::RenderBuffer>> lowMipBuffers;
    std::vector<uint8_t> bytes;
    copyCommandList->begin();
    // i-- > 0 counts from count - 1 down to 0 without unsigned underflow, and does nothing when
    // count is 0.
    for (size_t i = count; i-- > 0;) {
        const FileSystem& fileSystem = *tables.fileSystems[i];
        readDatabase(fileSystem, uint32_t(i), tables);
        if (readFile(fileSystem, ReplacementLowMipCacheFilename, bytes)) {
            lowMipBuffers.emplace_back();
            if (!setLowMipCache(copyWorker->device(), copyCommandList.get(), bytes.data(), bytes.size(),
                                lowMipBuffers.back(), tables.lowMipCacheTextures, tables.lowMipBytes)) {
                fprintf(stderr, "Failed to load low mip cache.\n");
            }
        }
    }
    copyCommandList->end();
    if (!tables.lowMipCacheTextures.empty()) {
        // Submitted only when some low-mip texture was recorded. The staging buffers in
        // lowMipBuffers must outlive the wait inside executeCopyCommandList, so they are cleared
        // only after it.
        executeCopyCommandList();
    }
    lowMipBuffers.clear();

    std::vector<StreamDescription> preloads;
    {
        std::lock_guard lock(cacheMutex);
        ReplacementMap& replacements = textureMap.replacementMap;
        replacements.directories = directories;
        // fileSystems and requestedPaths are copied rather than moved, because the preload list
        // built below still reads them.
        replacements.fileSystems = tables.fileSystems;
        replacements.resolvedPathMaps = std::move(tables.resolvedPathMaps);
        replacements.packHashVersions = std::move(tables.packHashVersions);
        replacements.requestedPaths = tables.requestedPaths;
        replacements.waitingChecks.assign(count, {});
        replacements.hashVersions.assign(tables.hashVersions.begin(), tables.hashVersions.end());
        replacements.lowMipCacheTextures = std::move(tables.lowMipCacheTextures);
        replacements.usedMemory += tables.lowMipBytes;
        replacements.cachedMemory += tables.lowMipBytes;
        replacements.singleDirectoryLoaded = tables.singleDirectoryLoaded;
        // The database is kept only for a single folder pack, the one case in which editing is
        // allowed.
        if (tables.singleDirectoryLoaded) {
            replacements.database = std::move(tables.database);
        }
        for (uint32_t i = 0; i < count; i++) {
            for (const std::string& path : tables.requestedPaths[i]) {
                // Each preload carries packGeneration, so it is dropped if the packs are cleared
                // before it arrives.
                preloads.push_back({i, path, true, tables.fileSystems[i], packGeneration});
            }
        }
    }
    if (!preloads.empty()) {
        pushStreamRequests(preloads);
        // Blocks without cacheMutex until the preload streams finish; the reload then replaces any
        // checks queued earlier with a fresh check for every live texture.
        waitForAllStreamThreads(false);
    }
    reloadReplacements(true, 0);
    return true;
}

bool TextureCache::loadReplacementDirectory(const ReplacementDirectory& directory) {
    return loadReplacementDirectories({directory});
}

void TextureCache::executeCopyCommandList() {
    // Submits the copy list and blocks until copyFence signals, so staging buffers may be freed
    // once it returns.
    const sorvo::RenderCommandList* lists[] = {copyCommandList.get()};
    copyWorker->commandQueue()->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, copyFence.get());
    copyWorker->commandQueue()->waitForCommandFence(copyFence.get());
}

void TextureCache::clearReplacementDirectories() {
    // Stream threads are waited for before either lock is taken; queued stream results and checks
    // are then dropped under uploadMutex.
    waitForAllStreamThreads(true);
    resetStreamPerformanceCounters();
    {
        std::lock_guard lock(uploadMutex);
        streamResults.clear();
        pendingReplacementChecks.clear();
    }
    std::lock_guard lock(cacheMutex);
    // Whatever is still on its way for the old packs (a request a pass queued
    // after the wait above, a check in a running pass) is dropped on arrival.
    packGeneration++;
    textureMap.clearReplacements();
    textureMap.replacementMap.clear(textureMap.evictedTextures);
}

void TextureCache::reloadReplacements(bool clearQueued, uint64_t onlyHash) {
    std::lock_guard lock(cacheMutex);
    reloadReplacementsLocked(clearQueued, onlyHash);
}

// The caller holds cacheMutex. Checks are gathered over every slot first and then appended under
// uploadMutex in one step; clearQueued drops checks queued earlier, and onlyHash 0 means every
// texture.
void TextureCache::reloadReplacementsLocked(bool clearQueued, uint64_t onlyHash) {
    std::vector<ReplacementCheck> checks;
    for (uint32_t slot = 0; slot < textureMap.getMaxIndex(); slot++) {
        const Texture* texture = textureMap.get(slot);
        if (texture != nullptr) {
            addResolvedPaths(textureMap.hash(slot), texture->width, texture->height, texture->tlut, texture->loadTile,
                             texture->bytesTMEM, texture->decodeTMEM, checks, onlyHash);
        }
    }
    {
        std::lock_guard lock(uploadMutex);
        if (clearQueued) {
            pendingReplacementChecks.clear();
        }
        pendingReplacementChecks.insert(pendingReplacementChecks.end(), checks.begin(), checks.end());
    }
    uploadWake.notify_all();
}

void TextureCache::addResolvedPaths(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut,
                                    const LoadTile& loadTile, const std::vector<uint8_t>& bytesTMEM, bool decodeTMEM,
                                    std::vector<ReplacementCheck>& checks, uint64_t onlyHash) {
    const ReplacementMap& replacements = textureMap.replacementMap;
    // Packs made from older dumps know a texture decoded from TMEM by its hash
    // at their own version.
    uint64_t versionHashes[TMEMHasher::CurrentHashVersion + 1] = {};
    for (const uint32_t version : replacements.hashVersions) {
        // Rehashing needs an older pack version and decoded TMEM of at least 4096 bytes; otherwise
        // the current hash is used as is. Example: with packs at versions 1 and current,
        // versionHashes[1] is recomputed from bytesTMEM and the current version's entry is hash
        // itself.
        const bool rehash = decodeTMEM && version < TMEMHasher::CurrentHashVersion && bytesTMEM.size() >= 4096;
        versionHashes[version] = rehash ? TMEMHasher::hash(bytesTMEM.data(), loadTile, uint16_t(width & 0xFFFF),
                                                           uint16_t(height & 0xFFFF), tlut, version)
                                        : hash;
    }
    // Later packs are searched first and the first match wins, so a later pack overrides earlier
    // ones for the same texture.
    for (size_t i = replacements.resolvedPathMaps.size(); i-- > 0;) {
        const uint64_t versionHash = versionHashes[replacements.packHashVersions[i]];
        // onlyHash is compared with each pack's version hash, so it names the texture as that pack
        // knows it.
        if (onlyHash != 0 && onlyHash != versionHash) {
            continue;
        }
        auto found = replacements.resolvedPathMaps[i].find(versionHash);
        if (found != replacements.resolvedPathMaps[i].end()) {
            ReplacementCheck check{found->second, packGeneration};
            // The check carries the live hash, so a match found through an older version hash
            // still leads back to the texture map's slot.
            check.path.hash = hash;
            checks.push_back(std::move(check));
            return;
        }
    }
}

// Looks the given hash up in every pack, without rehashing for packs of older versions.
bool TextureCache::hasReplacement(uint64_t hash) const {
    std::lock_guard lock(cacheMutex);
    const ReplacementMap& replacements = textureMap.replacementMap;
    for (size_t i = replacements.resolvedPathMaps.size(); i-- > 0;) {
        if (replacements.resolvedPathMaps[i].count(hash) != 0) {
            return true;
        }
    }
    return false;
}

} // namespace Vesk
