/*
 * Coordinates texture uploads and lookups across threads. The constructor creates copy resources,
 * an upload pool, the upload thread and at least one stream thread; the destructor waits for and
 * destroys the stream threads, then stops the upload thread, then releases resources.
 * queueGPUUploadTMEM feeds a queue guarded by uploadMutex, and waitForGPUUploads blocks on
 * uploadDone until that queue is empty. Lookups, eviction and replacement pool settings go through
 * textureMap under cacheMutex, and lockCount keeps evicted textures held while any lock is open.
 */
#include "vesk_textures/vesk_texture_cache.h"

#include <algorithm>

namespace Vesk {

TextureCache::TextureCache(DeviceRenderWorker* directWorker, DeviceRenderWorker* copyWorker,
                           uint32_t streamThreadCount, const TextureDecodePipeline& decodePipeline)
    : decodePipeline(decodePipeline), directWorker(directWorker), copyWorker(copyWorker) {
    copyCommandList = copyWorker->commandQueue()->createCommandList();
    copyFence = copyWorker->device()->createCommandFence();
    copyToDirectSemaphore = directWorker->device()->createCommandSemaphore();
    sorvo::RenderPoolDesc poolDesc;
    poolDesc.heapType = sorvo::RenderHeapType::UPLOAD;
    poolDesc.useLinearAlgorithm = true;
    uploadPool = directWorker->device()->createPool(poolDesc);

    // The flag is set before the thread starts, so the loop sees itself active on its first check.
    uploadThreadActive.store(true, std::memory_order_release);
    uploadThread = std::thread(&TextureCache::uploadThreadLoop, this);

    // Without a stream thread nothing streamed or preloaded would ever arrive,
    // and waiting for them would never end.
    const uint32_t threads = std::max(streamThreadCount, 1u);
    {
        std::lock_guard lock(streamRequestMutex);
        // This is set to the number of threads about to start, under the same mutex that guards
        // stream requests.
        busyStreamThreads = int32_t(threads);
    }
    for (uint32_t i = 0; i < threads; i++) {
        streamThreads.push_back(std::make_unique<StreamThread>(this));
    }
}

TextureCache::~TextureCache() {
    // Stream threads are waited for and destroyed before the upload thread is stopped.
    waitForAllStreamThreads(true);
    streamThreads.clear();
    if (uploadThread.joinable()) {
        {
            // The flag is cleared under uploadMutex, so the upload thread cannot check it and then
            // miss this notification while starting to wait.
            std::lock_guard lock(uploadMutex);
            uploadThreadActive.store(false, std::memory_order_release);
        }
        uploadWake.notify_all();
        uploadThread.join();
    }
    decodeDescriptorSets.clear();
    tmemUploadBuffers.clear();
    uploadPool.reset();
}

void TextureCache::queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, int byteCount,
                                      int width, int height, uint32_t tlut, const LoadTile& loadTile,
                                      bool decodeTMEM) {
    TextureUpload upload;
    upload.hash = hash;
    upload.creationFrame = creationFrame;
    upload.width = width;
    upload.height = height;
    upload.tlut = tlut;
    upload.loadTile = loadTile;
    // The bytes are copied, so the caller's buffer need not outlive the call; a null pointer or a
    // non-positive count leaves bytesTMEM empty.
    if (bytes != nullptr && byteCount > 0) {
        upload.bytesTMEM.assign(bytes, bytes + byteCount);
    }
    upload.decodeTMEM = decodeTMEM;
    {
        std::lock_guard lock(uploadMutex);
        tmemUploadQueue.push_back(std::move(upload));
    }
    uploadWake.notify_all();
}

void TextureCache::waitForGPUUploads() {
    std::unique_lock lock(uploadMutex);
    // This returns only when the queue is empty, so it depends on the upload thread notifying
    // uploadDone after draining.
    uploadDone.wait(lock, [this] { return tmemUploadQueue.empty(); });
}

bool TextureCache::useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex, interop::float2& textureScale,
                              interop::float3& textureDimensions, bool& hasReplacement, bool& hasMipmaps,
                              bool& shiftHalf) {
    std::lock_guard lock(cacheMutex);
    return textureMap.use(hash, frame, textureIndex, textureScale, textureDimensions, hasReplacement, hasMipmaps,
                          shiftHalf);
}

// This overload discards every output except the slot index.
bool TextureCache::useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex) {
    interop::float2 scale;
    interop::float3 dimensions;
    bool hasReplacement = false;
    bool hasMipmaps = false;
    bool shiftHalf = false;
    return useTexture(hash, frame, textureIndex, scale, dimensions, hasReplacement, hasMipmaps, shiftHalf);
}

Texture* TextureCache::getTexture(uint32_t index) {
    std::lock_guard lock(cacheMutex);
    return textureMap.get(index);
}

// The snapshot holds raw pointers taken under cacheMutex, sized by getMaxIndex; empty slots get a
// default entry and a null replacement.
void TextureCache::copyTable(TextureCacheTable& table) {
    std::lock_guard lock(cacheMutex);
    const uint32_t slots = textureMap.getMaxIndex();
    table.versions = textureMap.getSlotVersions();
    table.version = textureMap.getMapVersion();
    table.textures.resize(slots);
    table.replacements.resize(slots);
    for (uint32_t slot = 0; slot < slots; slot++) {
        const Texture* texture = textureMap.get(slot);
        table.textures[slot] = texture != nullptr ? TextureCacheEntry{texture->texture.get(), texture->tmem.get()}
                                                  : TextureCacheEntry{};
        const Texture* replacement = textureMap.replacement(slot);
        table.replacements[slot] = replacement != nullptr ? replacement->texture.get() : nullptr;
    }
    table.freeSlots = textureMap.getFreeSlots();
    table.replacementsEnabled = textureMap.replacementsEnabled;
}

TextureCacheEntry TextureCache::textureEntry(uint32_t index) {
    std::lock_guard lock(cacheMutex);
    // An out-of-range index gives an empty entry without calling get.
    const Texture* texture = index < textureMap.getMaxIndex() ? textureMap.get(index) : nullptr;
    return texture != nullptr ? TextureCacheEntry{texture->texture.get(), texture->tmem.get()} : TextureCacheEntry{};
}

bool TextureCache::evict(uint64_t frame, std::vector<uint64_t>& evictedHashes) {
    std::lock_guard lock(cacheMutex);
    return textureMap.evict(frame, evictedHashes);
}

void TextureCache::incrementLock() {
    std::lock_guard lock(cacheMutex);
    lockCount++;
}

void TextureCache::decrementLock() {
    std::lock_guard lock(cacheMutex);
    releaseLockLocked();
}

// The caller must hold cacheMutex. A release at zero is ignored, and evicted textures are cleared
// only when the count returns to zero.
void TextureCache::releaseLockLocked() {
    if (lockCount == 0) {
        return;
    }
    lockCount--;
    if (lockCount == 0) {
        textureMap.evictedTextures.clear();
    }
}

// The new limit takes effect at the next evict call.
void TextureCache::setReplacementPoolMaxSize(uint64_t bytes) {
    std::lock_guard lock(cacheMutex);
    textureMap.replacementMap.maxMemory = bytes;
}

void TextureCache::setReplacementsEnabled(bool enabled) {
    std::lock_guard lock(cacheMutex);
    textureMap.replacementsEnabled = enabled;
}

void TextureCache::getReplacementPoolStats(uint64_t& used, uint64_t& cached, uint64_t& limit) {
    std::lock_guard lock(cacheMutex);
    used = textureMap.replacementMap.usedMemory;
    cached = textureMap.replacementMap.cachedMemory;
    limit = textureMap.replacementMap.maxMemory;
}

} // namespace Vesk
