// The framebuffer renderer's frame: reset, the texture-cache table, GPU tiles,
// the upload of the instance records, the texture tables and the set-up
// recording.

#include "vesk_framebuffers/vesk_framebuffer_renderer.h"

#include <cstring>
#include <map>

#include "vesk_framebuffers/vesk_buffer_uploader.h"
#include "vesk_framebuffers/vesk_render_target.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

using namespace sorvo;

namespace {

// Texel buffers of 4-byte elements, at their whole size.
const RenderBufferStructuredView Stride4{4, 0};

// Makes a 2D view of the texture in the given format; used for the dummy color and depth targets.
std::unique_ptr<RenderTextureView> viewOf(RenderTexture* texture, RenderFormat format) {
    RenderTextureViewDesc desc;
    desc.format = format;
    desc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    return texture->createTextureView(desc);
}

// Binds the pair's default buffer at the given slot as structured elements of the given stride,
// from element 0.
void setStructured(RenderDescriptorSet* set, uint32_t index, const BufferPair& pair, uint32_t stride) {
    const RenderBufferStructuredView view{stride, 0};
    set->setBuffer(index, pair.defaultBuffer.get(), 0, &view);
}

} // namespace

// The texture table mode is fixed once from device capabilities; dither noise starts at full
// strength until resetFramebuffers sets it.
FramebufferRenderer::FramebufferRenderer(RenderWorker* worker, const ShaderLibrary* library)
    : shaderLibrary(library), device(worker->device()), tableMode(textureTableMode(device->getCapabilities())) {
    frameParams.ditherNoiseStrength = 1.0f;
    bufferUploader = std::make_unique<ThreadedBufferUploader>(device);
    commonSet = std::make_unique<FramebufferRendererDescriptorCommonSet>(library->samplerLibrary,
                                                                         device->getCapabilities().raytracing, device);
}

// Sets and slots point at the textures and buffers: they go first.
FramebufferRenderer::~FramebufferRenderer() {
    boundedSets.clear();
    framebuffers.clear();
    vertexTestZSet.reset();
    smoothNormalSet.reset();
    textureSet.reset();
    commonSet.reset();
    dummyDepthView.reset();
    dummyColorView.reset();
    dummyDepthTexture.reset();
    dummyColorTexture.reset();
    tableDummyTMEM.reset();
    tableDummyTexture.reset();
    tableDummyUpload.reset();
    bufferUploader.reset();
}

// Starts a new frame: waits for the previous upload, clears the per-frame instance, index and
// smooth-normal lists and takes the frame parameters. Framebuffer and bounded-set counts go back
// to zero so existing objects are reused rather than freed.
void FramebufferRenderer::resetFramebuffers(RenderWorker* worker, bool ubershadersVisible, float ditherNoiseStrength,
                                            const RenderMultisampling& multisampling) {
    // A caller that records again without executing (and so waiting for) the
    // last recording would rewrite what the copy thread is still reading.
    bufferUploader->wait();
    instances.clear();
    renderIndices.clear();
    smoothNormalJobs.clear();
    frameParams.viewUbershaders = ubershadersVisible ? 1 : 0;
    frameParams.ditherNoiseStrength = ditherNoiseStrength;
    framebufferCount = 0;
    boundedSetCount = 0;
    RenderDevice* device = worker->device();
    // Dummies are created only when missing, on first use or after updateMultisampling dropped
    // them; the cleared ready flag makes recordSetup transition the new texture once.
    if (dummyColorTexture == nullptr) {
        const RenderFormat format = RenderTarget::colorBufferFormat(shaderLibrary->usesHDR);
        RenderTextureDesc desc = RenderTextureDesc::Texture2D(4, 4, 1, format, RenderTextureFlag::RENDER_TARGET);
        // Dummy targets take the caller's multisampling, so a change of sample count needs
        // updateMultisampling to rebuild them.
        desc.multisampling = multisampling;
        dummyColorTexture = device->createTexture(desc);
        dummyColorTexture->setName("Framebuffer Renderer Color Dummy");
        dummyColorView = viewOf(dummyColorTexture.get(), format);
        dummyColorReady = false;
    }
    if (dummyDepthTexture == nullptr) {
        const RenderFormat format = RenderTarget::depthBufferFormat();
        RenderTextureDesc desc = RenderTextureDesc::Texture2D(4, 4, 1, format, RenderTextureFlag::DEPTH_TARGET);
        desc.multisampling = multisampling;
        dummyDepthTexture = device->createTexture(desc);
        dummyDepthTexture->setName("Framebuffer Renderer Depth Dummy");
        dummyDepthView = viewOf(dummyDepthTexture.get(), format);
        dummyDepthReady = false;
    }
    // Bounded tables fill empty slots with these: a 1x1 texel and a 4096-texel 1D R8 image, both
    // filled in recordSetup from one 4096-byte upload buffer.
    if (tableMode == TextureTableMode::Bounded && tableDummyTexture == nullptr) {
        tableDummyTexture = device->createTexture(RenderTextureDesc::Texture2D(1, 1, 1, RenderFormat::R8G8B8A8_UNORM));
        RenderTextureDesc tmem = RenderTextureDesc::Texture2D(4096, 1, 1, RenderFormat::R8_UINT);
        tmem.dimension = RenderTextureDimension::TEXTURE_1D;
        tableDummyTMEM = device->createTexture(tmem);
        tableDummyUpload = device->createBuffer(RenderBufferDesc::UploadBuffer(4096));
        uint8_t* bytes = static_cast<uint8_t*>(tableDummyUpload->map());
        std::memset(bytes, 0, 4096);
        // Opaque black for the texel; zeros for the TMEM image.
        const uint32_t black = 0xFF000000u;
        std::memcpy(bytes, &black, 4);
        tableDummyUpload->unmap();
        tableDummiesReady = false;
    }
}

// Drops the dummy targets and views so the next resetFramebuffers rebuilds them with the new
// multisampling.
void FramebufferRenderer::updateMultisampling() {
    dummyDepthView.reset();
    dummyColorView.reset();
    dummyDepthTexture.reset();
    dummyColorTexture.reset();
}

// Copies the cache's table, or an empty one without a cache, and restarts slot allocation at its
// texture count. Framebuffer textures and barriers are dropped because their slots were taken from
// the previous table.
void FramebufferRenderer::updateTextureCache(TextureCacheServices* cache) {
    if (cache != nullptr) {
        cache->copyTable(cacheTable);
    } else {
        cacheTable = TextureCacheTable();
    }
    textureCount = uint32_t(cacheTable.textures.size());
    framebufferTextures.clear();
    textureBarriers.clear();
}

// Returns empty textures for an index past the table; otherwise the cache texture, swapped for its
// replacement only when replacements are enabled and one exists at that index, plus the TMEM
// image.
FramebufferRenderer::TileTextures FramebufferRenderer::cacheSlotTextures(uint32_t index) const {
    TileTextures textures;
    if (index >= cacheTable.textures.size()) return textures;
    const TextureCacheEntry& entry = cacheTable.textures[index];
    RenderTexture* replacement = index < cacheTable.replacements.size() ? cacheTable.replacements[index] : nullptr;
    textures.texture = cacheTable.replacementsEnabled && replacement != nullptr ? replacement : entry.texture;
    textures.tmem = entry.tmem;
    return textures;
}

// Takes free cache slots first, from the back, then grows past the texture count: with 10 textures
// and free slots {3, 7} successive calls give 7, 3, 10, 11.
uint32_t FramebufferRenderer::getDestinationIndex() {
    if (!cacheTable.freeSlots.empty()) {
        const uint32_t index = cacheTable.freeSlots.back();
        cacheTable.freeSlots.pop_back();
        return index;
    }
    return textureCount++;
}

// Linear search keeps one barrier per texture in the list.
void FramebufferRenderer::addTextureBarrier(RenderTexture* texture) {
    for (const RenderTextureBarrier& barrier : textureBarriers) {
        if (barrier.texture == texture) return;
    }
    textureBarriers.push_back({texture, RenderTextureLayout::SHADER_READ});
}

// Gives a tile copy its own slot, remembered for binding in updateShaderDescriptorSet, and queues
// its shader-read barrier.
uint32_t FramebufferRenderer::getTextureIndex(const FramebufferManager::TileCopy& copy) {
    const uint32_t index = getDestinationIndex();
    framebufferTextures.push_back({copy.texture.get(), index, nullptr});
    addTextureBarrier(copy.texture.get());
    return index;
}

// Render targets get a slot bound through their resolved view; no barrier is queued for them here.
uint32_t FramebufferRenderer::getTextureIndex(RenderTarget* target) {
    const uint32_t index = getDestinationIndex();
    framebufferTextures.push_back({target->getResolvedTexture(), index, target->getResolvedTextureView()});
    return index;
}

// Fills GPU tiles first through first+count-1 from the draw tiles of the same index. Tile copies
// take scale, texel shift and mask from the manager's copy; other tiles ask the cache for their
// slot, scale and flags. Invalid tiles, and copies whose manager, entry or texture is missing, are
// left as they were.
void FramebufferRenderer::createGPUTiles(const DrawCallTile* tiles, uint32_t first, uint32_t count,
                                         interop::GPUTile* out, const FramebufferManager* manager,
                                         TextureCacheServices* cache, uint64_t submissionFrame) {
    const bool bounded = tableMode == TextureTableMode::Bounded;
    // Bounded mode keeps per-tile textures indexed like the tiles, grown to cover the highest tile
    // written.
    if (bounded && tileTextures.size() < first + count) tileTextures.resize(first + count);
    for (uint32_t i = first; i < first + count; i++) {
        const DrawCallTile& tile = tiles[i];
        interop::GPUTile& gpu = out[i];
        if (tile.valid == 0) continue;
        if (tile.tileCopyUsed != 0) {
            if (manager == nullptr) continue;
            auto it = manager->tileCopies.find(tile.tmemHashOrTileCopyId);
            if (it == manager->tileCopies.end() || it->second.texture == nullptr) continue;
            const FramebufferManager::TileCopy& copy = it->second;
            // A zero tile copy size counts as 1 so the scale never divides by zero: a 640-wide
            // copy for a 320-wide tile gives tcScale.x of 2.
            const float copyWidth = tile.tileCopyWidth != 0 ? float(tile.tileCopyWidth) : 1.0f;
            const float copyHeight = tile.tileCopyHeight != 0 ? float(tile.tileCopyHeight) : 1.0f;
            gpu.tcScale = {float(copy.width) / copyWidth, float(copy.height) / copyHeight};
            // The upper-left scale follows tcScale only on the axes the copy marks; other axes
            // stay at 1.
            gpu.ulScale = {copy.ulScaleS ? gpu.tcScale.x : 1.0f, copy.ulScaleT ? gpu.tcScale.y : 1.0f};
            gpu.texelShift = copy.texelShift;
            gpu.texelMask = copy.texelMask;
            if (bounded) {
                // The slot is the tile index modulo the table size, the same slot
                // fillBoundedTables uses for this tile: with a size of 8, tile 11 would use slot
                // 3.
                gpu.textureIndex = i % BoundedTextureTableSize;
                tileTextures[i] = {copy.texture.get(), nullptr};
                addTextureBarrier(copy.texture.get());
            } else {
                gpu.textureIndex = getTextureIndex(copy);
            }
            gpu.textureDimensions = {float(copy.textureWidth), float(copy.textureHeight), 1.0f};
            // Keeps the top three flag bits (mask 0xE0), sets bits 1 and 2, and sets bit 0 only
            // when the tile has no TLUT.
            gpu.flags = (gpu.flags & 0xE0u) | 6u | (tile.tlut == 0 ? 1u : 0u);
            continue;
        }
        uint32_t index = 0;
        interop::float2 scale = {1.0f, 1.0f};
        interop::float3 dimensions = {1.0f, 1.0f, 1.0f};
        bool hasReplacement = false;
        bool hasMipmaps = false;
        bool slotBit = false;
        // Without a cache the defaults above stay: index 0, unit scale and dimensions, every flag
        // false.
        const bool found =
            cache != nullptr && cache->useTexture(tile.tmemHashOrTileCopyId, submissionFrame, index, scale, dimensions,
                                                  hasReplacement, hasMipmaps, slotBit);
        gpu.ulScale = scale;
        gpu.tcScale = scale;
        gpu.texelShift = {0, 0};
        gpu.texelMask = {0xFFFFFFFFu, 0xFFFFFFFFu};
        gpu.textureIndex = bounded ? i % BoundedTextureTableSize : index;
        gpu.textureDimensions = dimensions;
        // Keeps the top two bits (mask 0xC0); bit 1 marks a replacement, bit 3 raw TMEM only
        // without a replacement, bit 4 mipmaps and bit 5 the slot bit, while bits 0 and 2 end up
        // clear.
        gpu.flags = (gpu.flags & 0xC0u) | uint32_t(hasReplacement) << 1 |
                    uint32_t(tile.rawTMEM != 0 && !hasReplacement) << 3 | uint32_t(hasMipmaps) << 4 |
                    uint32_t(slotBit) << 5;
        // Unfound tiles get empty textures, which fillBoundedTables binds as the dummies.
        if (bounded) tileTextures[i] = found ? cacheSlotTextures(index) : TileTextures();
    }
}

// Hands the render indices and one frame-parameter record to the threaded uploader, then points
// the descriptor sets at the buffers, and in bounded mode builds the per-draw tables.
// resetFramebuffers waits on the uploader before clearing these vectors.
void FramebufferRenderer::endFramebuffers(RenderWorker* worker, const DrawBuffers& drawBuffers,
                                          const OutputBuffers& outputBuffers) {
    std::vector<BufferUploader::Upload> uploads(2);
    uploads[0].bytes = renderIndices.data();
    uploads[0].end = renderIndices.size();
    uploads[0].stride = sizeof(interop::RenderIndices);
    uploads[0].bufferFlags = RenderBufferFlag::STORAGE;
    uploads[0].bufferPair = &renderIndicesBuffer;
    uploads[1].bytes = &frameParams;
    uploads[1].end = 1;
    uploads[1].stride = sizeof(interop::FrameParams);
    uploads[1].bufferFlags = RenderBufferFlag::CONSTANT;
    uploads[1].bufferPair = &frameParamsBuffer;
    bufferUploader->submit(worker, uploads);
    updateShaderViews(drawBuffers, outputBuffers);
    if (tableMode == TextureTableMode::Bounded) fillBoundedTables();
}

// For each projection, triangle or rectangle instance, builds a key of its tiles' textures and
// TMEM images by slot and gives the instance a pair of sets; a pair is filled only for a key not
// yet seen this frame. Other instance types keep their tables.
void FramebufferRenderer::fillBoundedTables() {
    // Draws that sample the same textures share their sets within a frame.
    std::map<std::array<RenderTexture*, 2 * BoundedTextureTableSize>, uint32_t> built;
    for (size_t i = 0; i < instances.size(); i++) {
        RasterInstance& instance = instances[i];
        if (instance.type != InstanceType::Projection && instance.type != InstanceType::Triangles &&
            instance.type != InstanceType::Rectangle) {
            continue;
        }
        // Slots without a tile stay null in the key, so draws that differ only in unused slots
        // share sets; a later tile in the same slot overwrites an earlier one.
        std::array<RenderTexture*, 2 * BoundedTextureTableSize> key = {};
        const interop::RenderIndices& indices = renderIndices[i];
        for (uint32_t t = indices.rdpTileIndex; t < indices.rdpTileIndex + indices.rdpTileCount; t++) {
            // Tiles beyond what createGPUTiles filled end the walk.
            if (t >= tileTextures.size()) break;
            const uint32_t slot = t % BoundedTextureTableSize;
            key[slot] = tileTextures[t].texture;
            key[BoundedTextureTableSize + slot] = tileTextures[t].tmem;
        }
        // A new key takes the next set index; set pairs persist across frames and are created only
        // when the count passes the number already made.
        auto [it, inserted] = built.emplace(key, boundedSetCount);
        if (inserted) {
            if (boundedSets.size() <= boundedSetCount) {
                auto& sets = boundedSets.emplace_back();
                for (auto& set : sets) {
                    set = std::make_unique<FramebufferRendererDescriptorTextureSet>(device, BoundedTextureTableSize,
                                                                                    TextureTableMode::Bounded);
                }
            }
            auto& sets = boundedSets[boundedSetCount++];
            for (uint32_t slot = 0; slot < BoundedTextureTableSize; slot++) {
                // Empty slots bind the dummies so every slot has a texture.
                RenderTexture* texture = key[slot] != nullptr ? key[slot] : tableDummyTexture.get();
                RenderTexture* tmem = key[BoundedTextureTableSize + slot] != nullptr
                                          ? key[BoundedTextureTableSize + slot]
                                          : tableDummyTMEM.get();
                sets[0]->get()->setTexture(sets[0]->textures + slot, texture, RenderTextureLayout::SHADER_READ);
                sets[1]->get()->setTexture(sets[1]->textures + slot, tmem, RenderTextureLayout::SHADER_READ);
            }
        }
        // New and repeated keys both read the set index stored for the key.
        auto& sets = boundedSets[it->second];
        instance.textureTable = sets[0]->get();
        instance.tmemTable = sets[1]->get();
    }
}

void FramebufferRenderer::updateShaderViews(const DrawBuffers& drawBuffers, const OutputBuffers& outputBuffers) {
    updateShaderDescriptorSet(drawBuffers);
    updateRSPVertexTestZSet(drawBuffers, outputBuffers);
}

void FramebufferRenderer::updateShaderDescriptorSet(const DrawBuffers& drawBuffers) {
    RenderDescriptorSet* common = commonSet->get();
    common->setBuffer(commonSet->FrParams, frameParamsBuffer.defaultBuffer.get(), sizeof(interop::FrameParams));
    setStructured(common, commonSet->instanceRenderIndices, renderIndicesBuffer, sizeof(interop::RenderIndices));
    setStructured(common, commonSet->instanceRDPParams, drawBuffers.pairs[DrawBuffers::RDPParams],
                  sizeof(interop::RDPParams));
    setStructured(common, commonSet->RDPTiles, drawBuffers.pairs[DrawBuffers::RDPTiles], sizeof(interop::RDPTile));
    setStructured(common, commonSet->GPUTiles, drawBuffers.pairs[DrawBuffers::GPUTiles], sizeof(interop::GPUTile));
    setStructured(common, commonSet->DynamicRenderParams, drawBuffers.pairs[DrawBuffers::RenderParams],
                  sizeof(interop::RenderParams));
    // Bounded mode binds textures per draw in fillBoundedTables, so the shared table is skipped.
    if (tableMode == TextureTableMode::Bounded) {
        return;
    }

    // Indexed tables: a set with room for half again the textures when it
    // grows; cache slots rebound only when their version moved.
    if (textureSet == nullptr || textureSetCapacity < textureCount + 1) {
        // With 10 textures the capacity becomes 16, so the set is rebuilt once 16 or more are
        // needed; a new set has nothing bound, hence the cleared versions.
        textureSetCapacity = (textureCount * 3 + 3) / 2;
        textureSet = std::make_unique<FramebufferRendererDescriptorTextureSet>(device, textureSetCapacity,
                                                                               TextureTableMode::Indexed);
        boundTextureVersions.clear();
        boundCacheVersion = 0;
    }
    // Toggling replacements changes which texture a slot may show, so every slot is rebound.
    if (cacheTable.replacementsEnabled != boundReplacementsEnabled) {
        boundTextureVersions.clear();
        boundCacheVersion = 0;
        boundReplacementsEnabled = cacheTable.replacementsEnabled;
    }
    // Grows the remembered versions to the slot count; new entries start at 0.
    boundTextureVersions.resize(textureCount, 0);
    RenderDescriptorSet* table = textureSet->get();
    // The table's overall version gates the per-slot walk; within it, a slot is rebound only when
    // its version differs from the one last bound.
    if (cacheTable.version != boundCacheVersion) {
        for (uint32_t i = 0; i < cacheTable.textures.size() && i < textureCount; i++) {
            if (cacheTable.versions[i] == boundTextureVersions[i]) continue;
            boundTextureVersions[i] = cacheTable.versions[i];
            const TileTextures textures = cacheSlotTextures(i);
            // Falls back to the TMEM image when a slot has no texture; a slot with neither keeps
            // what it had.
            RenderTexture* texture = textures.texture != nullptr ? textures.texture : textures.tmem;
            if (texture != nullptr) {
                table->setTexture(textureSet->textures + i, texture, RenderTextureLayout::SHADER_READ);
            }
        }
        boundCacheVersion = cacheTable.version;
    }
    // Framebuffer textures are bound on every call, over any cache texture in the same slot.
    // Resetting that slot's version to 0 makes a later cache pass rebind it whenever the cache's
    // version there is nonzero.
    for (const FramebufferTexture& entry : framebufferTextures) {
        table->setTexture(textureSet->textures + entry.index, entry.texture, RenderTextureLayout::SHADER_READ,
                          entry.view);
        if (entry.index < boundTextureVersions.size()) boundTextureVersions[entry.index] = 0;
    }
}

// Created on first use; rebinds screen positions as 16-byte elements and source and destination
// face indices as 4-byte elements on each call.
void FramebufferRenderer::updateRSPVertexTestZSet(const DrawBuffers& drawBuffers, const OutputBuffers& outputBuffers) {
    if (vertexTestZSet == nullptr) vertexTestZSet = std::make_unique<RSPVertexTestZDescriptorSet>(device);
    RenderDescriptorSet* set = vertexTestZSet->get();
    const RenderBufferStructuredView stride16{16, 0};
    set->setBuffer(vertexTestZSet->screenPos, outputBuffers.buffers[OutputBuffers::ScreenPos].buffer.get(), 0,
                   &stride16);
    set->setBuffer(vertexTestZSet->srcFaceIndices, drawBuffers.pairs[DrawBuffers::FaceIndices].defaultBuffer.get(), 0,
                   &Stride4);
    set->setBuffer(vertexTestZSet->dstFaceIndices, outputBuffers.buffers[OutputBuffers::TestZIndices].buffer.get(), 0,
                   &Stride4);
}

// Created on first use; binds world positions and normals as 16-byte elements and colors and face
// indices as 4-byte elements.
void FramebufferRenderer::updateRSPSmoothNormalSet(const DrawBuffers& drawBuffers, const OutputBuffers& outputBuffers) {
    if (smoothNormalSet == nullptr) smoothNormalSet = std::make_unique<RSPSmoothNormalDescriptorSet>(device);
    RenderDescriptorSet* set = smoothNormalSet->get();
    const RenderBufferStructuredView stride16{16, 0};
    set->setBuffer(smoothNormalSet->srcWorldPos, outputBuffers.buffers[OutputBuffers::WorldPos].buffer.get(), 0,
                   &stride16);
    set->setBuffer(smoothNormalSet->srcCol, drawBuffers.pairs[DrawBuffers::Col].defaultBuffer.get(), 0, &Stride4);
    set->setBuffer(smoothNormalSet->srcFaceIndices, drawBuffers.pairs[DrawBuffers::FaceIndices].defaultBuffer.get(), 0,
                   &Stride4);
    set->setBuffer(smoothNormalSet->dstWorldNorm, outputBuffers.buffers[OutputBuffers::WorldNorm].buffer.get(), 0,
                   &stride16);
}

// Skipped when there are no jobs or the pipeline is not built.
void FramebufferRenderer::submitRSPSmoothNormalCompute(RenderWorker* worker, const OutputBuffers& outputBuffers) {
    if (smoothNormalJobs.empty() || !shaderLibrary->rspSmoothNormal.isBuilt()) return;
    RenderCommandList* list = worker->commandList();
    RenderBuffer* normals = outputBuffers.buffers[OutputBuffers::WorldNorm].buffer.get();
    list->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{normals, 2});
    for (const auto& [start, count] : smoothNormalJobs) {
        list->setPipeline(shaderLibrary->rspSmoothNormal.pipeline.get());
        list->setComputePipelineLayout(shaderLibrary->rspSmoothNormal.pipelineLayout.get());
        const interop::RSPSmoothNormalCB constants{start, count};
        list->setComputePushConstants(0, &constants);
        list->setComputeDescriptorSet(smoothNormalSet->get(), 0);
        // Divides each job's count by three, then uses groups of 64 rounded up: a count of 300
        // gives 100 and 2 groups.
        list->dispatch((count / 3 + 63) / 64, 1, 1);
    }
}

// Records the work that must come before drawing: first-use transitions of the dummy targets, the
// bounded-table dummy uploads, then the uploaders' three phases. Every uploader's before-barriers
// precede any copy, and the RSP and vertex processors run after the caller uploaders'
// after-barriers but before this renderer's own. The queued texture barriers come last.
void FramebufferRenderer::recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& callerUploaders,
                                      FrameProcessor* rspProcessor, FrameProcessor* vertexProcessor,
                                      const OutputBuffers& outputBuffers) {
    RenderCommandList* list = worker->commandList();
    std::vector<RenderTextureBarrier> dummies;
    // Each dummy is transitioned once after it is created; only resetFramebuffers clears the
    // flags, when it makes a new one.
    if (!dummyColorReady) {
        dummies.push_back({dummyColorTexture.get(), RenderTextureLayout::SHADER_READ});
        dummyColorReady = true;
    }
    if (!dummyDepthReady) {
        dummies.push_back({dummyDepthTexture.get(), RenderTextureLayout::DEPTH_READ});
        dummyDepthReady = true;
    }
    if (!dummies.empty()) {
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, dummies.data(), uint32_t(dummies.size()));
    }
    if (tableMode == TextureTableMode::Bounded && !tableDummiesReady) {
        // Both table dummies go to copy destination, take their data from the same upload buffer,
        // then become shader-readable for graphics.
        const RenderTextureBarrier destinations[] = {{tableDummyTexture.get(), RenderTextureLayout::COPY_DEST},
                                                     {tableDummyTMEM.get(), RenderTextureLayout::COPY_DEST}};
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, destinations, 2);
        list->copyTextureRegion(RenderTextureCopyLocation::Subresource(tableDummyTexture.get()),
                                RenderTextureCopyLocation::PlacedFootprint(tableDummyUpload.get(),
                                                                           RenderFormat::R8G8B8A8_UNORM, 1, 1, 1, 1));
        // The TMEM dummy takes all 4096 bytes of the upload buffer as one row of one-byte texels.
        list->copyTextureRegion(RenderTextureCopyLocation::Subresource(tableDummyTMEM.get()),
                                RenderTextureCopyLocation::PlacedFootprint(tableDummyUpload.get(),
                                                                           RenderFormat::R8_UINT, 4096, 1, 1, 4096));
        const RenderTextureBarrier readable[] = {{tableDummyTexture.get(), RenderTextureLayout::SHADER_READ},
                                                 {tableDummyTMEM.get(), RenderTextureLayout::SHADER_READ}};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, readable, 2);
        tableDummiesReady = true;
    }

    for (BufferUploader* uploader : callerUploaders) uploader->commandListBeforeBarriers(list);
    bufferUploader->commandListBeforeBarriers(list);
    for (BufferUploader* uploader : callerUploaders) uploader->commandListCopyResources(list);
    bufferUploader->commandListCopyResources(list);
    for (BufferUploader* uploader : callerUploaders) uploader->commandListAfterBarriers(list);
    if (rspProcessor != nullptr) rspProcessor->recordCommandList(worker, *shaderLibrary, outputBuffers);
    if (vertexProcessor != nullptr) vertexProcessor->recordCommandList(worker, *shaderLibrary, outputBuffers);
    bufferUploader->commandListAfterBarriers(list);
    // Kept so waitForUploaders can wait on the same caller uploaders later; they must outlive that
    // wait.
    uploaders = callerUploaders;
    if (!textureBarriers.empty()) {
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, textureBarriers.data(),
                       uint32_t(textureBarriers.size()));
    }
}

// Blocks until this renderer's uploader and every caller uploader from the last recordSetup are
// done.
void FramebufferRenderer::waitForUploaders() {
    bufferUploader->wait();
    for (BufferUploader* uploader : uploaders) uploader->wait();
}

} // namespace Vesk
