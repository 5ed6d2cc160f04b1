/*
 * Prepares, sizes and refreshes the targets of one framebuffer pair for drawing.
 * preparePairTargets finds the pair's color and depth framebuffers and their render targets and
 * works out the scaled target size. resizePairTargets then resizes those targets, using a spare
 * depth target when the pair has none, and pairDrawParams turns the result into draw parameters.
 * Before a draw, refreshTarget brings a target up to date from its framebuffer by clearing it,
 * copying the last write of the other type, or reading unread rows from storage. After the draw,
 * stampWrite records the written region, type and timestamp, which the next refresh uses to decide
 * whether a copy is needed.
 */
#include "vesk_framebuffers/vesk_pair_targets.h"

#include <algorithm>
#include <cmath>

#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

// An empty draw rect gives a result with drawable false and nothing looked up. Otherwise the
// height is the rect's bottom clamped at 0, so only rows down to the last drawn one are covered,
// and the width is always the full color image width.
PairTargets preparePairTargets(FramebufferManager& manager, RenderTargetManager& targets, const FramebufferPair& pair,
                               hlsl::float2 scale, uint32_t downsampleMultiplier, uint32_t viHeight,
                               const RenderTarget* overrideTarget, uint32_t targetIndexPlusOne) {
    PairTargets result;
    const FixedRect& area = pair.drawColorRect;
    if (area.isEmpty()) return result;
    result.drawable = true;
    result.width = pair.colorImage.width;
    result.height = uint32_t(std::max(area.bottom(true), 0));
    // With fewer than 2 rows, the drawn width is the rect's right edge clamped to [0, width]. For
    // example, a right edge of 100 in a 320-wide image gives 100. Otherwise the drawn width is the
    // whole image width.
    result.drawnWidth =
        result.height < 2 ? uint32_t(std::clamp<int32_t>(area.right(true), 0, int32_t(result.width))) : result.width;

    // The threshold is 1.5 times the VI height, so 240 gives 360, or 360 when the VI height is 0.
    // At or above it, a vertical scale of at least 2 is halved on both axes with a floor of 1. The
    // multiplier is halved the same way: max(d, 2) / 2 maps 0 and 1 to 1 and maps 4 to 2.
    const uint32_t threshold = viHeight != 0 ? (3 * viHeight) / 2 : 360;
    uint32_t d = downsampleMultiplier;
    if (result.height >= threshold && scale.y >= 2.0f) {
        scale = {std::max(scale.x / 2.0f, 1.0f), std::max(scale.y / 2.0f, 1.0f)};
        d = std::max(d, 2u) / 2;
    }

    // When color and depth share an address, the pair draws into depth only. Only a depth
    // framebuffer, with siz 2, is fetched, and no color framebuffer or color target is set.
    const bool colorIsDepth = pair.colorImage.address == pair.depthImage.address;
    if (pair.depthRead || pair.depthWrite || colorIsDepth) {
        result.depth = manager.getFramebuffer(colorIsDepth ? pair.colorImage.address : pair.depthImage.address, 2,
                                              result.width, result.height);
        result.depth->usedAsDepth = true;
    }
    if (!colorIsDepth) {
        result.color = manager.getFramebuffer(pair.colorImage.address, pair.colorImage.siz, result.width, result.height);
        result.key.colorTargetKey =
            RenderTargetKey(pair.colorImage.address, result.width, pair.colorImage.siz, FramebufferType::Color);
        result.colorTarget = targets.get(result.key.colorTargetKey, false);
        // Only the pair whose color target is the override target carries the index in its key.
        // This keeps its passes apart from those of other pairs.
        if (result.colorTarget == overrideTarget) result.key.targetIndexPlusOne = targetIndexPlusOne;
    }
    if (result.depth != nullptr) {
        result.key.depthTargetKey = RenderTargetKey(result.depth->addressStart, result.width, 2, FramebufferType::Depth);
        result.depthTarget = targets.get(result.key.depthTargetKey, false);
    }

    result.scale = RenderTarget::computeFixedResolutionScale(result.width, scale);
    uint32_t misalignment = 0;
    RenderTarget::computeScaledSize(result.width, result.height, result.scale, result.targetWidth,
                                    result.targetHeight, misalignment);
    result.rawMisalignment = misalignment;
    // The depth target shares the pair's scale. The main target (color if present, else depth)
    // also takes the multiplier and misalignment that resizePairTargets and the draw parameters
    // rely on.
    if (result.depthTarget != nullptr) result.depthTarget->resolutionScale = result.scale;
    RenderTarget* main = result.colorTarget != nullptr ? result.colorTarget : result.depthTarget;
    if (main != nullptr) {
        main->resolutionScale = result.scale;
        main->downsampleMultiplier = d;
        main->rawMisalignment = misalignment;
        main->misalignmentX = misalignment != 0 ? uint32_t(std::lround(result.scale.y)) - misalignment : 0;
    }
    return result;
}

// Each framebuffer's buffer history is reset first. A target whose resize returns true goes into
// resized, and its framebuffer's readHeight drops to 0 so refreshTarget reads it again from
// storage. Returns the depth target to draw with: the pair's own target, or else the caller-owned
// spare.
RenderTarget* resizePairTargets(RenderWorker* worker, PairTargets& t, RenderTargetManager& targets,
                                std::unique_ptr<RenderTarget>& spareDepth, std::set<RenderTarget*>& resized) {
    for (Framebuffer* fb : {t.color, t.depth}) {
        if (fb != nullptr) fb->nativeTarget.resetBufferHistory();
    }
    if (t.colorTarget != nullptr && t.colorTarget->resize(worker, t.targetWidth, t.targetHeight)) {
        resized.insert(t.colorTarget);
        t.color->readHeight = 0;
    }
    if (t.depthTarget != nullptr) {
        if (t.depthTarget->resize(worker, t.targetWidth, t.targetHeight)) {
            resized.insert(t.depthTarget);
            t.depth->readHeight = 0;
        }
        return t.depthTarget;
    }
    // The spare depth target is created once, with the manager's multisampling and HDR settings,
    // and is then reused and resized for each pair that lacks a depth target.
    if (spareDepth == nullptr) {
        spareDepth = std::make_unique<RenderTarget>(0, FramebufferType::Depth, targets.multisampling, targets.usesHDR);
        spareDepth->setupDepth(worker, t.targetWidth, t.targetHeight);
    }
    if (spareDepth->resize(worker, t.targetWidth, t.targetHeight)) resized.insert(spareDepth.get());
    return spareDepth.get();
}

// Fills only the per-pair fields, and the caller adds frame-level ones. The storage comes from
// passes, keyed by t.key together with the color target and the chosen depth target.
FramebufferRenderer::DrawParams pairDrawParams(RenderWorker* worker, const PairTargets& t, RenderTarget* depth,
                                               RenderFramebufferManager& passes, Workload& workload,
                                               uint32_t pairIndex, RasterShaderCache* rasterShaderCache) {
    FramebufferRenderer::DrawParams params;
    params.worker = worker;
    params.fbStorage = passes.get(t.key, t.colorTarget, depth);
    params.curWorkload = &workload;
    params.fbPairIndex = pairIndex;
    params.fbWidth = t.width;
    params.fbHeight = t.height;
    params.targetWidth = t.targetWidth;
    params.targetHeight = t.targetHeight;
    params.rasterShaderCache = rasterShaderCache;
    params.resolutionScale = t.scale;
    params.sequenceId = workload.submissionId();
    return params;
}

// Looks up the target of fb's last write type by fb's address, width and siz, then copies the
// last-write rect into target. Left and top are clamped at 0, and right and bottom at the target
// size. For example, a rect of 10..400 by 0..250 on a 320x240 target copies 310x240 from (10,0).
// Returns false without copying when the source is empty or the clamped rect has no area.
bool copyLastWrite(RenderWorker* worker, const Framebuffer* fb, RenderTarget* target, RenderTargetManager& targets,
                   bool ignoreOverrides, const ShaderLibrary& library) {
    RenderTarget* other =
        targets.get(RenderTargetKey(fb->addressStart, fb->width, fb->siz, fb->lastWriteType), ignoreOverrides);
    const FixedRect& rect = fb->lastWriteRect;
    const int32_t left = std::max(rect.left(false), 0);
    const int32_t top = std::max(rect.top(false), 0);
    const int32_t right = std::min(rect.right(true), int32_t(target->width));
    const int32_t bottom = std::min(rect.bottom(true), int32_t(target->height));
    if (other->isEmpty() || right <= left || bottom <= top) return false;
    target->copyFromTarget(worker, other, uint32_t(left), uint32_t(top), uint32_t(right - left),
                           uint32_t(bottom - top), library);
    return true;
}

// Builds GPU tiles in place for call tiles [first, end), then submits that range as one
// storage-buffer upload with GPUTile stride into the workload's GPU tile buffer pair.
void uploadGPUTiles(RenderWorker* worker, FramebufferRenderer& renderer, Workload& workload, uint32_t first,
                    uint32_t end, FramebufferManager& manager, TextureCacheServices* cache, BufferUploader* uploader) {
    DrawData& data = workload.drawData();
    renderer.createGPUTiles(data.callTiles.data(), first, end - first, data.gpuTiles.data(), &manager, cache,
                            workload.submissionId());
    BufferUploader::Upload upload;
    upload.bytes = data.gpuTiles.data();
    upload.begin = first;
    upload.end = end;
    upload.stride = sizeof(interop::GPUTile);
    upload.bufferFlags = sorvo::RenderBufferFlag::STORAGE;
    upload.bufferPair = &workload.drawBuffers.pairs[DrawBuffers::GPUTiles];
    uploader->submit(worker, {upload});
}

// A changed framebuffer drops its last write and is cleared. Otherwise a last write of the other
// type is copied in first. The target is also cleared when nothing was copied, nothing has been
// read and there was no last write.
void refreshTarget(RenderWorker* worker, Framebuffer* fb, RenderTarget* target, RenderTargetManager& targets,
                   bool changed, uint8_t fmt, const FramebufferStorage& storage, FramebufferChangePool& pool,
                   uint32_t pairIndex, const ShaderLibrary& library) {
    const FramebufferType type = target->type;
    bool copied = false;
    if (changed) {
        fb->discardLastWrite();
    } else if (fb->isLastWriteDifferent(type)) {
        copied = copyLastWrite(worker, fb, target, targets, false, library);
        fb->discardLastWrite();
    }
    if (changed || (!copied && fb->readHeight == 0 && fb->lastWriteType == FramebufferType::None)) {
        if (type == FramebufferType::Depth) {
            target->clearDepthTarget(worker);
        } else {
            target->clearColorTarget(worker);
        }
        fb->readHeight = 0;
    }
    // Rows from readHeight to height are read from storage, with depth always in
    // DepthFramebufferFormat. readHeight becomes height even when no change comes back, so rows
    // are not read again until readHeight is reset.
    if (fb->readHeight < fb->height) {
        const uint32_t rows = fb->height - fb->readHeight;
        const FramebufferChange* change =
            fb->readChangeFromStorage(worker, storage, pool, type, type == FramebufferType::Depth ? DepthFramebufferFormat : fmt,
                                      pairIndex, fb->readHeight, rows, library);
        if (change != nullptr) target->copyFromChanges(worker, change, fb->width, rows, fb->readHeight, library);
        fb->readHeight = fb->height;
    }
}

void stampWrite(Framebuffer* fb, FramebufferType type, const FixedRect& area, hlsl::float2 scale, uint8_t fmt,
                uint64_t timestamp) {
    // The area is scaled by the resolution scale before merging, so lastWriteRect is in target
    // pixels, as copyLastWrite's clamp to the target size expects. Type, format and timestamp
    // replace the earlier values.
    if (area.isEmpty()) return;
    fb->lastWriteRect.merge(area.scaled(scale.x, scale.y));
    fb->lastWriteType = type;
    fb->fmt = fmt;
    fb->lastWriteTimestamp = timestamp;
}

} // namespace Vesk
