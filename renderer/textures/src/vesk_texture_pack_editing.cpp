// Editing the one loaded folder pack from the developer tools: every edit
// changes the database in memory and the pack's resolved table (index 0) and
// is looked up again at once; nothing reaches the disk before the save.
#include "vesk_textures/vesk_texture_cache.h"

namespace Vesk {

namespace {

// Changes the database entry of a hash, when there is one.
template <typename Edit>
void editEntry(TextureCache& cache, uint64_t hash, Edit edit) {
    // Held across the whole edit, so setReplacementTextureOperationOrShift runs with cacheMutex
    // held, as its reloadReplacementsLocked call needs.
    std::lock_guard lock(cache.cacheMutex);
    if (!cache.textureMap.replacementMap.singleDirectoryLoaded) {
        return;
    }
    // getReplacement returns a copy; an entry whose vesk hash string is empty counts as no entry,
    // and nothing changes.
    ReplacementTexture entry = cache.textureMap.replacementMap.database.getReplacement(hash);
    if (!entry.hashes.vesk.empty()) {
        edit(entry);
        setReplacementTextureOperationOrShift(cache, hash, entry);
    }
}

} // namespace

// Runs edit on the whole replacement map and then queues checks for every live texture (onlyHash
// 0), all under cacheMutex; with no single folder pack loaded it does nothing.
template <typename Edit>
void TextureCache::editPack(Edit edit) {
    std::lock_guard lock(cacheMutex);
    if (textureMap.replacementMap.singleDirectoryLoaded) {
        edit(textureMap.replacementMap);
        reloadReplacementsLocked(false, 0);
    }
}

bool TextureCache::addReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift) {
    // No pass may be registering textures for the pack while the file is
    // read and its entry replaced.
    waitForAllStreamThreads(false);
    // GPU uploads are drained too, and both waits finish before cacheMutex is taken.
    waitForGPUUploads();

    std::lock_guard lock(cacheMutex);
    ReplacementMap& replacements = textureMap.replacementMap;
    if (!replacements.singleDirectoryLoaded) {
        return false;
    }
    // Tools on either kind of system may give '\' separators.
    const std::string path = toForwardSlashes(relativePath);
    const FileSystem& fileSystem = *replacements.fileSystems[0];
    // A missing file and an empty one both give size 0 and fail the same way.
    const size_t size = fileSystem.getSize(path);
    if (size == 0) {
        return false;
    }
    std::vector<uint8_t> bytes(size);
    if (!fileSystem.load(path, bytes.data(), size)) {
        return false;
    }
    // A texture already loaded for this path is reused, so only a check is queued. Otherwise the
    // file is decoded and copied to the GPU here, and executeCopyCommandList blocks until the copy
    // is done while uploadBuffer is still alive.
    Texture* existing = replacements.getFromRelativePath(0, path);
    std::unique_ptr<Texture> texture;
    if (existing == nullptr) {
        std::unique_ptr<sorvo::RenderBuffer> uploadBuffer;
        copyCommandList->begin();
        texture = loadTextureFromBytes(copyWorker->device(), copyCommandList.get(), bytes, uploadBuffer, nullptr,
                                       nullptr);
        copyCommandList->end();
        if (texture == nullptr) {
            return false;
        }
        executeCopyCommandList();
    }

    ReplacementDatabase& database = replacements.database;
    ReplacementTexture entry;
    // The database keys entries by the path without its extension, while the resolved table keeps
    // the full path that can be opened.
    entry.path = ReplacementDatabase::removeKnownExtension(path);
    entry.hashes.vesk = ReplacementDatabase::hashToString(hash);
    entry.operation = ReplacementOperation::Auto;
    entry.shift = shift;
    database.addReplacement(entry);

    ReplacementResolvedPath resolved;
    resolved.directoryIndex = 0;
    resolved.hash = hash;
    resolved.relativePath = path;
    // operation and shift hold what the database resolves for this path, while databaseOperation
    // and databaseShift keep the entry's own values for later edits.
    resolved.operation = database.resolveOperation(entry.path, ReplacementOperation::Auto);
    resolved.databaseOperation = ReplacementOperation::Auto;
    resolved.shift = database.resolveShift(entry.path, shift);
    resolved.databaseShift = shift;
    replacements.resolvedPathMaps[0][hash] = resolved;

    {
        std::lock_guard queueLock(uploadMutex);
        if (existing != nullptr) {
            // Tagged with packGeneration, so a clear that runs before it is handled discards it.
            pendingReplacementChecks.push_back({resolved, packGeneration});
        } else {
            // Registered and installed by the next pass like a streamed file.
            streamResults.push_back({std::move(texture), 0, path, false, packGeneration});
            replacements.waitingChecks[0].emplace(path, resolved);
        }
    }
    // Wakes whatever waits on uploadWake so the queued work is taken up.
    uploadWake.notify_all();
    return true;
}

bool TextureCache::saveReplacementDatabase() {
    std::lock_guard lock(cacheMutex);
    const ReplacementMap& replacements = textureMap.replacementMap;
    if (!replacements.singleDirectoryLoaded) {
        return false;
    }
    // Writes the in-memory database into the pack's folder; edits made before this exist only in
    // memory.
    return saveReplacementDatabaseFile(replacements.directories[0].dirOrZipPath, replacements.database);
}

void TextureCache::setReplacementDefaultShift(ReplacementShift shift) {
    editPack([shift](ReplacementMap& replacements) {
        replacements.database.configuration.defaultShift = shift;
        // Every resolved path of the pack is resolved again against the new default.
        replacements.database.resolveShifts(replacements.resolvedPathMaps[0]);
    });
}

void TextureCache::setReplacementDefaultOperation(ReplacementOperation operation) {
    editPack([operation](ReplacementMap& replacements) {
        replacements.database.configuration.defaultOperation = operation;
        replacements.database.resolveOperations(replacements.resolvedPathMaps[0]);
    });
}

void TextureCache::setReplacementShift(uint64_t hash, ReplacementShift shift) {
    editEntry(*this, hash, [shift](ReplacementTexture& entry) { entry.shift = shift; });
}

void TextureCache::setReplacementOperation(uint64_t hash, ReplacementOperation operation) {
    editEntry(*this, hash, [operation](ReplacementTexture& entry) { entry.operation = operation; });
}

void TextureCache::removeUnusedEntriesFromDatabase() {
    std::lock_guard lock(cacheMutex);
    if (textureMap.replacementMap.singleDirectoryLoaded) {
        textureMap.replacementMap.removeUnusedEntriesFromDatabase();
    }
}

// The caller must hold cacheMutex. The edited entry is stored in the database first; if the hash
// has no resolved file only the database changes, otherwise the resolved path takes the new values
// and only that hash is checked again.
void setReplacementTextureOperationOrShift(TextureCache& textureCache, uint64_t hash, ReplacementTexture texture) {
    ReplacementMap& replacements = textureCache.textureMap.replacementMap;
    ReplacementDatabase& database = replacements.database;
    database.addReplacement(texture);
    auto resolved = replacements.resolvedPathMaps[0].find(hash);
    if (resolved == replacements.resolvedPathMaps[0].end()) {
        return;
    }
    ReplacementResolvedPath& path = resolved->second;
    path.databaseOperation = texture.operation;
    path.databaseShift = texture.shift;
    path.operation = database.resolveOperation(path.relativePath, texture.operation);
    path.shift = database.resolveShift(path.relativePath, texture.shift);
    textureCache.reloadReplacementsLocked(false, hash);
}

} // namespace Vesk
