// The upload thread: one pass takes everything queued, records the TMEM copies
// on the copy queue and the decoding on the direct queue, settles the
// replacement checks, waits for the GPU and only then publishes the new
// textures and replacements in the texture map.
#include <atomic>
#include <cstring>
#include <string>

#include "vesk_base/vesk_timer.h"
#include "vesk_textures/vesk_texture_cache.h"
#include "vesk_textures/vesk_tmem_layout.h"

namespace Vesk {

namespace {

using namespace sorvo;

// Side of the square texel block each decode group covers; recordDecodes rounds the dispatch up to
// whole blocks.
constexpr uint32_t DecodeGroupSide = 8;

// Process-wide numbers of the debug names, as the GPU debuggers list them.
std::atomic<uint64_t> tmemTextureCount{0};
// fetch_add gives every texture a distinct number, even across threads.
std::atomic<uint64_t> decodedTextureCount{0};

} // namespace

// The lists of one pass; kept across passes so their storage is reused.
struct TextureCache::UploadPass {
    // Holds an upload's texture with its hash until publishPass moves it into the texture map.
    struct NewTexture {
        uint64_t hash = 0;
        std::unique_ptr<Texture> texture;
    };

    // A replacement to show in the slot of `hash` once the pass is done.
    struct Install {
        uint64_t hash = 0;
        Texture* texture = nullptr;
        ReplacementShift shift = ReplacementShift::Auto;
        // publishPass skips an install whose generation no longer matches the cache's
        // packGeneration.
        uint64_t packGeneration = 0;
    };

    // A preload or stall check whose file this pass reads itself.
    struct FileLoad {
        ReplacementCheck check;
        std::shared_ptr<const FileSystem> fileSystem;
    };

    // Index i of uploads, newTextures, tmemUploadBuffers and decodeDescriptorSets all refer to the
    // same texture.
    std::vector<TextureUpload> uploads;
    std::vector<ReplacementCheck> checks;
    std::vector<StreamResult> results;
    std::vector<NewTexture> newTextures;
    std::vector<Install> installs;
    std::vector<FileLoad> fileLoads;
    std::vector<StreamDescription> streamRequests;
    // COPY_DEST transitions recorded on the copy list before the TMEM copies.
    std::vector<RenderTextureBarrier> copyBarriers;
    // Direct-list transitions before the decode dispatches: TMEM to SHADER_READ, decode targets to
    // GENERAL.
    std::vector<RenderTextureBarrier> preDispatchBarriers;
    // SHADER_READ transitions recorded last on the direct list, for every texture the pass
    // publishes.
    std::vector<RenderTextureBarrier> finalBarriers;
    // One staging buffer per file read in loadCheckFiles. They are freed in publishPass, after
    // both queues have been waited on.
    std::vector<std::unique_ptr<RenderBuffer>> replacementUploadBuffers;
    // Textures this pass made but did not register (their file was registered
    // another way, or the packs changed): deleted once the GPU is done with the
    // pass.
    std::vector<std::unique_ptr<Texture>> discarded;
    // Reused buffer for file reads; clear leaves it alone so its capacity carries over.
    std::vector<uint8_t> fileBytes;

    void clear() {
        uploads.clear();
        checks.clear();
        results.clear();
        newTextures.clear();
        installs.clear();
        fileLoads.clear();
        streamRequests.clear();
        copyBarriers.clear();
        preDispatchBarriers.clear();
        finalBarriers.clear();
        replacementUploadBuffers.clear();
        discarded.clear();
    }
};

void TextureCache::uploadThreadLoop() {
    Thread::setCurrentThreadName("Vesk Texture");
    UploadPass pass;
    // takeQueuedWork blocks while there is nothing to do, so an idle thread sleeps rather than
    // spins.
    while (uploadThreadActive.load(std::memory_order_acquire)) {
        runUploadPass(pass);
    }
}

// Returns false when the pass recorded no GPU work. Otherwise the copy list runs first and signals
// copyToDirectSemaphore; the direct list waits on it, so the decodes read TMEM only after the
// copies.
bool TextureCache::runUploadPass(UploadPass& pass) {
    pass.clear();
    takeQueuedWork(pass);
    // The pass holds a lock of its own: textures it records GPU work for stay
    // alive even when packs are cleared or slots evicted meanwhile.
    incrementLock();
    registerStreamResults(pass);
    // Even with no uploads, stream results can add checks or final barriers and keep the pass
    // going. With none, no GPU work refers to the discarded textures, so they are freed at once.
    if (pass.uploads.empty() && pass.checks.empty() && pass.finalBarriers.empty()) {
        decrementLock();
        pass.discarded.clear();
        return false;
    }

    const size_t count = pass.uploads.size();
    {
        std::lock_guard lock(uploadPoolMutex);
        // The staging pool only grows, to at least one TMEMBytes buffer per upload; buffer i
        // serves upload i.
        while (tmemUploadBuffers.size() < count) {
            tmemUploadBuffers.push_back(uploadPool->createBuffer(RenderBufferDesc::UploadBuffer(TMEMBytes)));
        }
    }
    while (decodeDescriptorSets.size() < count) {
        decodeDescriptorSets.push_back(std::make_unique<TextureDecodeDescriptorSet>(directWorker->device()));
    }

    copyWorker->begin();
    recordTMEMUploads(pass);
    resolveChecks(pass);
    loadCheckFiles(pass);
    copyWorker->end();
    copyWorker->execute(nullptr, copyToDirectSemaphore.get());

    directWorker->begin();
    recordDecodes(pass);
    directWorker->end();
    directWorker->execute(copyToDirectSemaphore.get(), nullptr);
    // The CPU blocks until decoding is done, so publishPass never exposes a texture with
    // unfinished GPU work.
    directWorker->wait();
    // Long done once the direct queue passed the semaphore; waiting readies the
    // copy lane's fence for the next pass.
    copyWorker->wait();

    publishPass(pass);
    return true;
}

void TextureCache::takeQueuedWork(UploadPass& pass) {
    std::unique_lock lock(uploadMutex);
    // Also wakes on shutdown with empty queues; the pass then finds nothing and returns false.
    uploadWake.wait(lock, [this] {
        return !uploadThreadActive.load(std::memory_order_acquire) || !tmemUploadQueue.empty() ||
               !pendingReplacementChecks.empty() || !streamResults.empty();
    });
    // Uploads stay queued until they are in the map: waitForGPUUploads waits for them.
    pass.uploads = tmemUploadQueue;
    pass.checks.insert(pass.checks.end(), std::make_move_iterator(pendingReplacementChecks.begin()),
                       std::make_move_iterator(pendingReplacementChecks.end()));
    pendingReplacementChecks.clear();
    pass.results.insert(pass.results.end(), std::make_move_iterator(streamResults.begin()),
                        std::make_move_iterator(streamResults.end()));
    streamResults.clear();
}

void TextureCache::registerStreamResults(UploadPass& pass) {
    if (pass.results.empty()) {
        return;
    }
    std::lock_guard lock(cacheMutex);
    ReplacementMap& replacements = textureMap.replacementMap;
    for (StreamResult& result : pass.results) {
        // packGeneration changes when the packs change, so a result tagged with an older value
        // belongs to packs that are gone.
        if (result.packGeneration != packGeneration) {
            // Read for packs that are gone.
            pass.discarded.push_back(std::move(result.texture));
            continue;
        }
        // If addLoadedTexture leaves result.texture non-null, the file was already registered and
        // this copy is discarded. Otherwise the map now owns it, and it still needs its
        // SHADER_READ barrier.
        Texture* registered = replacements.addLoadedTexture(result.texture, result.directoryIndex,
                                                            result.relativePath, !result.fromPreload);
        if (result.texture != nullptr) {
            pass.discarded.push_back(std::move(result.texture));
        } else {
            pass.finalBarriers.push_back({registered->texture.get(), RenderTextureLayout::SHADER_READ});
        }
        // The checks that waited for this file.
        auto& waiting = replacements.waitingChecks[result.directoryIndex];
        auto [first, last] = waiting.equal_range(result.relativePath);
        for (auto it = first; it != last; ++it) {
            pass.checks.push_back({it->second, packGeneration});
        }
        waiting.erase(first, last);
    }
}

void TextureCache::recordTMEMUploads(UploadPass& pass) {
    RenderDevice* copyDevice = copyWorker->device();
    RenderDevice* directDevice = directWorker->device();
    RenderCommandList* copyList = copyWorker->commandList();
    for (size_t i = 0; i < pass.uploads.size(); i++) {
        const TextureUpload& upload = pass.uploads[i];
        auto texture = std::make_unique<Texture>();
        texture->creationFrame = upload.creationFrame;
        texture->width = uint32_t(upload.width);
        texture->height = uint32_t(upload.height);
        texture->tlut = upload.tlut;
        texture->loadTile = upload.loadTile;
        // A texture with zero width or height keeps only its raw TMEM bytes and gets no RGBA
        // texture.
        texture->decodeTMEM = upload.decodeTMEM && upload.width > 0 && upload.height > 0;
        texture->bytesTMEM = upload.bytesTMEM;
        texture->format = RenderFormat::R8_UINT;

        RenderTextureDesc tmemDesc;
        tmemDesc.dimension = RenderTextureDimension::TEXTURE_1D;
        // The width is at least 1, so an empty TMEM image still makes a valid texture; its copy is
        // skipped below.
        tmemDesc.width = std::max<uint32_t>(uint32_t(upload.bytesTMEM.size()), 1);
        tmemDesc.height = 1;
        tmemDesc.depth = 1;
        tmemDesc.mipLevels = 1;
        tmemDesc.arraySize = 1;
        tmemDesc.format = RenderFormat::R8_UINT;
        texture->tmem = copyDevice->createTexture(tmemDesc);
        texture->tmem->setName("Texture Cache TMEM #" + std::to_string(tmemTextureCount.fetch_add(1)));
        // Each staging buffer holds TMEMBytes, so bytesTMEM must not be larger.
        if (!upload.bytesTMEM.empty()) {
            void* staging = tmemUploadBuffers[i]->map();
            memcpy(staging, upload.bytesTMEM.data(), upload.bytesTMEM.size());
            tmemUploadBuffers[i]->unmap();
        }
        pass.copyBarriers.push_back({texture->tmem.get(), RenderTextureLayout::COPY_DEST});
        pass.newTextures.push_back({upload.hash, std::move(texture)});
    }
    copyList->barriers(RenderBarrierStage::COPY, nullptr, 0, pass.copyBarriers.data(),
                       uint32_t(pass.copyBarriers.size()));

    for (size_t i = 0; i < pass.newTextures.size(); i++) {
        Texture& texture = *pass.newTextures[i].texture;
        const uint32_t byteCount = uint32_t(texture.bytesTMEM.size());
        if (byteCount > 0) {
            // The footprint is one row of byteCount R8 texels with a row pitch of byteCount bytes.
            copyList->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.tmem.get(), 0),
                                        RenderTextureCopyLocation::PlacedFootprint(
                                            tmemUploadBuffers[i].get(), RenderFormat::R8_UINT, byteCount, 1, 1,
                                            byteCount));
        }
        pass.preDispatchBarriers.push_back({texture.tmem.get(), RenderTextureLayout::SHADER_READ});
        if (!texture.decodeTMEM) {
            continue;
        }
        // The format moves from R8_UINT to RGBA8 only for textures that are decoded.
        texture.format = RenderFormat::R8G8B8A8_UNORM;
        texture.texture = directDevice->createTexture(
            RenderTextureDesc::Texture2D(texture.width, texture.height, 1, RenderFormat::R8G8B8A8_UNORM,
                                         RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS));
        texture.texture->setName("Texture Cache RGBA32 #" + std::to_string(decodedTextureCount.fetch_add(1)));
        // Descriptor set i binds this texture's TMEM as input and its RGBA texture as output.
        TextureDecodeDescriptorSet& set = *decodeDescriptorSets[i];
        set.get()->setTexture(set.TMEM, texture.tmem.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.RGBA32, texture.texture.get(), RenderTextureLayout::GENERAL);
        pass.preDispatchBarriers.push_back({texture.texture.get(), RenderTextureLayout::GENERAL});
    }

    // A texture uploaded in this pass finds its replacement in this pass.
    std::lock_guard lock(cacheMutex);
    for (const UploadPass::NewTexture& created : pass.newTextures) {
        const Texture& t = *created.texture;
        addResolvedPaths(created.hash, t.width, t.height, t.tlut, t.loadTile, t.bytesTMEM, t.decodeTMEM, pass.checks,
                         0);
    }
}

void TextureCache::resolveChecks(UploadPass& pass) {
    {
        std::lock_guard lock(cacheMutex);
        ReplacementMap& replacements = textureMap.replacementMap;
        for (const ReplacementCheck& check : pass.checks) {
            const ReplacementResolvedPath& path = check.path;
            // Drops checks from older packs and checks whose directory index no longer exists.
            if (check.packGeneration != packGeneration || path.directoryIndex >= replacements.fileSystems.size()) {
                continue;
            }
            if (Texture* loaded = replacements.getFromRelativePath(path.directoryIndex, path.relativePath)) {
                pass.installs.push_back({path.hash, loaded, path.shift, packGeneration});
                continue;
            }
            // Non-streamed files are read synchronously in loadCheckFiles.
            if (path.operation != ReplacementOperation::Stream) {
                pass.fileLoads.push_back({check, replacements.fileSystems[path.directoryIndex]});
                continue;
            }
            // Streamed: the low-mip texture stands in until the file arrives.
            Texture* placeholder = nullptr;
            auto lowMip = replacements.lowMipCacheTextures.find(path.relativePath);
            if (lowMip != replacements.lowMipCacheTextures.end()) {
                placeholder = lowMip->second.texture.get();
                // The transitioned flag makes each placeholder's barrier recorded only once,
                // across all passes.
                if (!lowMip->second.transitioned) {
                    pass.finalBarriers.push_back({placeholder->texture.get(), RenderTextureLayout::SHADER_READ});
                    lowMip->second.transitioned = true;
                }
            }
            // requestedPaths ensures only the first check of a path sends a request. Every check
            // is parked in waitingChecks, and registerStreamResults replays them when the file
            // arrives.
            if (replacements.requestedPaths[path.directoryIndex].insert(path.relativePath).second) {
                pass.streamRequests.push_back({path.directoryIndex, path.relativePath, false,
                                               replacements.fileSystems[path.directoryIndex], packGeneration});
            }
            replacements.waitingChecks[path.directoryIndex].emplace(path.relativePath, path);
            if (placeholder != nullptr) {
                pass.installs.push_back({path.hash, placeholder, path.shift, packGeneration});
            }
        }
    }
    // Pushed after cacheMutex is released; pushStreamRequests takes only streamRequestMutex.
    pushStreamRequests(pass.streamRequests);
}

void TextureCache::loadCheckFiles(UploadPass& pass) {
    RenderDevice* device = copyWorker->device();
    RenderCommandList* copyList = copyWorker->commandList();
    for (const UploadPass::FileLoad& load : pass.fileLoads) {
        const ReplacementResolvedPath& path = load.check.path;
        {
            // An earlier check of this pass may have loaded the same file.
            std::lock_guard lock(cacheMutex);
            if (Texture* loaded = textureMap.replacementMap.getFromRelativePath(path.directoryIndex,
                                                                                 path.relativePath)) {
                pass.installs.push_back({path.hash, loaded, path.shift, load.check.packGeneration});
                continue;
            }
        }
        const size_t size = load.fileSystem->getSize(path.relativePath);
        // A missing, empty or unreadable file leaves the check with no install.
        if (size == 0) {
            continue;
        }
        pass.fileBytes.resize(size);
        if (!load.fileSystem->load(path.relativePath, pass.fileBytes.data(), size)) {
            continue;
        }
        // Each file gets its own staging buffer, because the copy list reads it until the GPU is
        // done.
        pass.replacementUploadBuffers.emplace_back();
        std::unique_ptr<Texture> texture = loadTextureFromBytes(device, copyList, pass.fileBytes,
                                                                pass.replacementUploadBuffers.back(), nullptr, nullptr);
        if (texture == nullptr) {
            continue;
        }
        std::lock_guard lock(cacheMutex);
        // The generation is checked after the unlocked read, because packs may have changed
        // meanwhile.
        if (load.check.packGeneration != packGeneration) {
            pass.discarded.push_back(std::move(texture));
            continue;
        }
        Texture* registered =
            textureMap.replacementMap.addLoadedTexture(texture, path.directoryIndex, path.relativePath, true);
        pass.finalBarriers.push_back({registered->texture.get(), RenderTextureLayout::SHADER_READ});
        pass.installs.push_back({path.hash, registered, path.shift, packGeneration});
    }
}

void TextureCache::recordDecodes(UploadPass& pass) {
    RenderCommandList* directList = directWorker->commandList();
    // These barriers also cover TMEM written by the copy list; the semaphore orders the two
    // queues.
    directList->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0,
                         pass.preDispatchBarriers.data(), uint32_t(pass.preDispatchBarriers.size()));
    for (size_t i = 0; i < pass.newTextures.size(); i++) {
        Texture& texture = *pass.newTextures[i].texture;
        if (!texture.decodeTMEM) {
            continue;
        }
        // Without a pipeline no dispatch is recorded, yet the texture is still transitioned and
        // published.
        if (decodePipeline.pipeline != nullptr) {
            interop::TextureDecodeCB constants;
            constants.Resolution = {texture.width, texture.height};
            constants.fmt = texture.loadTile.fmt;
            constants.siz = texture.loadTile.siz;
            // tmem and line count 8-byte words: tmem 256 gives byte address 2048.
            constants.address = uint32_t(texture.loadTile.tmem) * 8;
            constants.stride = uint32_t(texture.loadTile.line) * 8;
            constants.tlut = texture.tlut;
            constants.palette = texture.loadTile.palette;
            directList->setPipeline(decodePipeline.pipeline);
            directList->setComputePipelineLayout(decodePipeline.pipelineLayout);
            directList->setComputePushConstants(0, &constants);
            directList->setComputeDescriptorSet(decodeDescriptorSets[i]->get(), 0);
            // Rounded up: a 20x12 texture dispatches 3x2 groups.
            directList->dispatch((texture.width + DecodeGroupSide - 1) / DecodeGroupSide,
                                 (texture.height + DecodeGroupSide - 1) / DecodeGroupSide, 1);
        }
        pass.finalBarriers.push_back({texture.texture.get(), RenderTextureLayout::SHADER_READ});
    }
    // This one batch covers stream results, loaded files, placeholders and decoded textures.
    if (!pass.finalBarriers.empty()) {
        directList->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0,
                             pass.finalBarriers.data(), uint32_t(pass.finalBarriers.size()));
    }
}

void TextureCache::publishPass(UploadPass& pass) {
    // Safe to free now that both queues were waited on in runUploadPass.
    pass.replacementUploadBuffers.clear();
    {
        std::lock_guard lock(cacheMutex);
        for (UploadPass::NewTexture& created : pass.newTextures) {
            const uint64_t creationFrame = created.texture->creationFrame;
            textureMap.add(created.hash, creationFrame, std::move(created.texture));
        }
        ReplacementMap& replacements = textureMap.replacementMap;
        for (const UploadPass::Install& install : pass.installs) {
            // Slots hold a reference exactly on what may be evicted: neither
            // preloaded textures nor low-mip placeholders can be.
            if (install.packGeneration == packGeneration) {
                // The last argument gives the slot a reference only for evictable textures.
                textureMap.replace(install.hash, install.texture, install.shift == ReplacementShift::Half,
                                   replacements.isEvictable(install.texture));
            }
        }
        replacements.evict(textureMap.evictedTextures);
        // Ends the hold taken by incrementLock in runUploadPass; it is called with cacheMutex
        // already held.
        releaseLockLocked();
    }
    // These were kept until now because this pass's GPU work could still reference them.
    pass.discarded.clear();
    {
        std::lock_guard lock(uploadMutex);
        tmemUploadQueue.erase(tmemUploadQueue.begin(), tmemUploadQueue.begin() + ptrdiff_t(pass.uploads.size()));
    }
    // Wakes threads waiting for uploads, which now see them removed from the queue.
    uploadDone.notify_all();
}

} // namespace Vesk
