/*
 * Owns the GPU textures behind one emulated framebuffer and records the draws that clear, convert,
 * resolve and downsample them. resize creates the colour or depth texture, plus a single-sample
 * resolved copy when colour is multisampled. Framebuffers, the dummy colour attachment and
 * descriptor sets are made lazily on first use, and releaseTextures drops them whenever the
 * textures are replaced. resolveTarget only resolves when markedForResolve is set, and
 * downsampleTarget resolves before box-filtering. textureRevision rises on each recreation.
 */
#include "vesk_framebuffers/vesk_render_target.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "vesk_framebuffers/vesk_framebuffer_changes.h"
#include "vesk_programs/vesk_shader_library.h"
#include "vesk_programs/vesk_shader_records.h"

namespace Vesk {

using namespace sorvo;

namespace {

// Nearest with halves away from zero, kept within 1..MaxDimension; a NaN
// counts as 1.
uint32_t scaledSide(float value) {
    // The negated test also catches NaN, which fails every comparison, along with anything below
    // 1.
    if (!(value >= 1.0f)) return 1;
    const double rounded = std::round(double(value));
    return uint32_t(std::min<double>(rounded, double(RenderTarget::MaxDimension)));
}

std::unique_ptr<RenderTextureView> fullView(RenderTexture* texture, RenderFormat format) {
    RenderTextureViewDesc desc;
    desc.format = format;
    desc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    return texture->createTextureView(desc);
}

void bindGraphics(RenderCommandList* list, const ShaderRecord& record) {
    list->setPipeline(record.pipeline.get());
    list->setGraphicsPipelineLayout(record.pipelineLayout.get());
}

void drawFullScreen(RenderCommandList* list, float x, float y, float w, float h) {
    list->setViewports(RenderViewport{x, y, w, h, 0.0f, 1.0f});
    list->setScissors(RenderRect{int32_t(std::floor(x)), int32_t(std::floor(y)), int32_t(std::ceil(x + w)),
                                 int32_t(std::ceil(y + h))});
    list->drawInstanced(3, 1, 0, 0);
}

} // namespace

void RenderTarget::computeScaledSize(uint32_t width, uint32_t height, hlsl::float2 scale, uint32_t& scaledWidth,
                                     uint32_t& scaledHeight, uint32_t& misalignment) {
    // Each side is rounded at its own scale. The misalignment, in 0..m-1 with m the rounded
    // vertical scale, pushes half the gap between the width at scale.x and at scale.y up to a
    // multiple of m. Example: width 320, scale (4, 3): 1280 and reference 960 give half 160, m 3,
    // 160 % 3 = 1, misalignment 2.
    scaledWidth = scaledSide(scale.x * float(width));
    scaledHeight = scaledSide(scale.y * float(height));
    const uint32_t reference = scaledSide(scale.y * float(width));
    const uint32_t half = (scaledWidth > reference ? scaledWidth - reference : reference - scaledWidth) / 2;
    const uint32_t m = scaledSide(scale.y);
    misalignment = (m - half % m) % m;
}

hlsl::float2 RenderTarget::computeFixedResolutionScale(uint32_t width, hlsl::float2 scale) {
    // A zero width would divide by zero, so the scale passes through unchanged. Example otherwise:
    // width 320, scale.x 1.003 gives 320.96, rounded to 321, made even as 322, so the new scale is
    // 322 / 320 = 1.00625.
    if (width == 0) return scale;
    uint32_t w = scaledSide(scale.x * float(width));
    w += w & 1;
    return {float(w) / float(width), scale.y};
}

RenderTarget::RenderTarget(uint32_t addressForName, FramebufferType type, const RenderMultisampling& multisampling,
                           bool usesHDR)
    : multisampling(multisampling), addressForName(addressForName), type(type), usesHDR(usesHDR) {}

RenderTarget::~RenderTarget() { releaseTextures(); }

bool RenderTarget::resize(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    // Textures only grow. A request that fits keeps everything and returns false. A larger side
    // recreates the texture at the maximum of the old and new sizes, without copying old contents.
    if (texture != nullptr && newWidth <= width && newHeight <= height) {
        return false;
    }
    newWidth = std::max(newWidth, width);
    newHeight = std::max(newHeight, height);
    if (type == FramebufferType::Depth) {
        setupDepth(worker, newWidth, newHeight);
    } else {
        setupColor(worker, newWidth, newHeight);
    }
    return true;
}

void RenderTarget::setupColor(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    // Releasing first drops every framebuffer, view and descriptor set still pointing at the old
    // texture; they are rebuilt on next use.
    releaseTextures();
    width = newWidth;
    height = newHeight;
    downsampledMultiplier = 0;
    format = colorBufferFormat(usesHDR);
    RenderClearValue clear;
    clear.format = format;
    clear.color = {0.0f, 0.0f, 0.0f, 1.0f};
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(width, height, 1, format, RenderTextureFlag::RENDER_TARGET);
    desc.multisampling = multisampling;
    // The clear value is a local, and it only has to outlive the createTexture calls in this
    // method.
    desc.optimizedClearValue = &clear;
    RenderDevice* device = worker->device();
    texture = device->createTexture(desc);
    textureView = fullView(texture.get(), format);
    texture->setName("Render Target Color #" + std::to_string(addressForName));
    // Bumped on every recreation, so a RenderFramebufferStorage built on the old texture can be
    // spotted by its recorded revision.
    textureRevision++;
    // Multisampled colour gets a single-sample twin of the same size and format. Resolves write
    // into it, and getResolvedTexture returns it.
    if (multisampling.sampleCount > 1) {
        desc.multisampling = RenderMultisampling();
        resolvedTexture = device->createTexture(desc);
        resolvedTextureView = fullView(resolvedTexture.get(), format);
        resolvedTexture->setName("Render Target Color Resolved #" + std::to_string(addressForName));
    }
}

void RenderTarget::setupDepth(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    releaseTextures();
    width = newWidth;
    height = newHeight;
    downsampledMultiplier = 0;
    format = depthBufferFormat();
    RenderClearValue clear;
    clear.format = format;
    clear.depth = 1.0f;
    clear.stencil = 0;
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(width, height, 1, format, RenderTextureFlag::DEPTH_TARGET);
    desc.multisampling = multisampling;
    desc.optimizedClearValue = &clear;
    texture = worker->device()->createTexture(desc);
    textureView = fullView(texture.get(), format);
    texture->setName("Render Target Depth #" + std::to_string(addressForName));
    textureRevision++;
}

void RenderTarget::setupDummy(RenderWorker* worker) {
    // Made once per texture lifetime at the current size and sample count; releaseTextures clears
    // it, so a resize yields a matching one.
    if (dummyTexture != nullptr) return;
    RenderTextureDesc desc =
        RenderTextureDesc::Texture2D(width, height, 1, colorBufferFormat(usesHDR), RenderTextureFlag::RENDER_TARGET);
    desc.multisampling = multisampling;
    dummyTexture = worker->device()->createTexture(desc);
    dummyTexture->setName("Render Target Dummy");
}

void RenderTarget::setupColorFramebuffer(RenderWorker* worker) {
    // Colour and depth targets share this framebuffer slot, and it persists until releaseTextures.
    if (framebuffer != nullptr) return;
    const RenderTexture* colors[] = {texture.get()};
    RenderFramebufferDesc desc;
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = 1;
    framebuffer = worker->device()->createFramebuffer(desc);
}

void RenderTarget::setupResolveFramebuffer(RenderWorker* worker) {
    if (resolveFramebuffer != nullptr) return;
    const RenderTexture* colors[] = {resolvedTexture.get()};
    RenderFramebufferDesc desc;
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = 1;
    resolveFramebuffer = worker->device()->createFramebuffer(desc);
}

void RenderTarget::setupDepthFramebuffer(RenderWorker* worker) {
    if (framebuffer != nullptr) return;
    setupDummy(worker);
    // Depth framebuffers also carry the dummy colour attachment, which depth passes move to
    // COLOR_WRITE together with the depth texture.
    const RenderTexture* colors[] = {dummyTexture.get()};
    RenderFramebufferDesc desc;
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = 1;
    desc.depthAttachment = texture.get();
    framebuffer = worker->device()->createFramebuffer(desc);
}

void RenderTarget::releaseTextures() {
    // Dependants go first: descriptor sets, framebuffers and views are released before the
    // textures they reference.
    writeSet.reset();
    boxFilterSet.reset();
    resolveSet.reset();
    tileCopySet.reset();
    copySet.reset();
    resolveFramebuffer.reset();
    framebuffer.reset();
    resolvedTextureView.reset();
    textureView.reset();
    downsampledTexture.reset();
    dummyTexture.reset();
    resolvedTexture.reset();
    texture.reset();
}

RenderTexture* RenderTarget::getResolvedTexture() const {
    // Single-sample targets have no separate resolved copy, so the main texture stands in for it.
    return resolvedTexture != nullptr ? resolvedTexture.get() : texture.get();
}

RenderTextureView* RenderTarget::getResolvedTextureView() const {
    return resolvedTexture != nullptr ? resolvedTextureView.get() : textureView.get();
}

void RenderTarget::clearColorTarget(RenderWorker* worker) {
    setupColorFramebuffer(worker);
    RenderCommandList* list = worker->commandList();
    list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{texture.get(), RenderTextureLayout::COLOR_WRITE});
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    markForResolve();
}

void RenderTarget::clearDepthTarget(RenderWorker* worker) {
    setupDepthFramebuffer(worker);
    RenderCommandList* list = worker->commandList();
    const RenderTextureBarrier barriers[] = {{texture.get(), RenderTextureLayout::DEPTH_WRITE},
                                             {dummyTexture.get(), RenderTextureLayout::COLOR_WRITE}};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
    list->setFramebuffer(framebuffer.get());
    // Only depth is cleared, to 1.0; stencil is left untouched.
    list->clearDepthStencil(true, false, 1.0f, 0);
    markForResolve();
}

void RenderTarget::copyFromChanges(RenderWorker* worker, const FramebufferChange* change, uint32_t changeWidth,
                                   uint32_t changeHeight, uint32_t rowStart, const ShaderLibrary& library) {
    const bool depth = type == FramebufferType::Depth;
    const ShaderRecord& record = depth ? library.fbChangesDrawDepth : library.fbChangesDrawColor;
    // Nothing is drawn if the shader is not built, there is no change, or isEmpty() reports the
    // target empty.
    if (!record.isBuilt() || change == nullptr || isEmpty()) return;
    // Room for four: depth plus dummy or colour alone, plus the optional pixel and boolean
    // textures.
    RenderTextureBarrier barriers[4];
    uint32_t count = 0;
    if (depth) {
        setupDepthFramebuffer(worker);
        barriers[count++] = {texture.get(), RenderTextureLayout::DEPTH_WRITE};
        barriers[count++] = {dummyTexture.get(), RenderTextureLayout::COLOR_WRITE};
    } else {
        setupColorFramebuffer(worker);
        barriers[count++] = {texture.get(), RenderTextureLayout::COLOR_WRITE};
    }
    if (change->pixelTexture != nullptr)
        barriers[count++] = {change->pixelTexture.get(), RenderTextureLayout::SHADER_READ};
    if (change->booleanTexture != nullptr) {
        barriers[count++] = {change->booleanTexture.get(), RenderTextureLayout::SHADER_READ};
    }
    RenderCommandList* list = worker->commandList();
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, count);
    list->setFramebuffer(framebuffer.get());

    // At the uniform scale of the smaller axis, centred along the other.
    const float sx = resolutionScale.x;
    const float sy = resolutionScale.y;
    const float w = float(changeWidth);
    const float h = float(changeHeight);
    float x, y, vw, vh;
    // Example: sx 4, sy 3, and a 320 by 10 change at row 20 give x = (1280 - 960) / 2 = 160, y =
    // 60 and a 960 by 30 viewport.
    if (sx <= sy) {
        x = 0.0f;
        y = sy * float(rowStart) + (sy * h - sx * h) / 2.0f;
        vw = sx * w;
        vh = sx * h;
    } else {
        x = (sx * w - sy * w) / 2.0f;
        y = sy * float(rowStart);
        vw = sy * w;
        vh = sy * h;
    }
    bindGraphics(list, record);
    interop::FbChangesDrawCommonCB constants;
    constants.Resolution = {changeWidth, changeHeight};
    list->setGraphicsPushConstants(0, &constants);
    list->setGraphicsDescriptorSet(change->drawChangesSet->get(), 0);
    drawFullScreen(list, x, y, vw, vh);
    markForResolve();
}

void RenderTarget::copyFromTarget(RenderWorker* worker, RenderTarget* source, uint32_t left, uint32_t top,
                                  uint32_t copyWidth, uint32_t copyHeight, const ShaderLibrary& library) {
    const bool multisampled = source->multisampling.sampleCount > 1;
    // Only cross-type conversions draw; colour-to-colour and depth-to-depth calls return without
    // drawing.
    const bool toColor = type == FramebufferType::Color && source->type == FramebufferType::Depth;
    const bool toDepth = type == FramebufferType::Depth && source->type == FramebufferType::Color;
    if (!(toColor || toDepth) || isEmpty() || source->isEmpty()) return;
    // Multisampled sources use the MS variants, and nothing is drawn if the chosen one is not
    // built.
    const ShaderRecord& record = toColor ? (multisampled ? library.rtCopyDepthToColorMS : library.rtCopyDepthToColor)
                                         : (multisampled ? library.rtCopyColorToDepthMS : library.rtCopyColorToDepth);
    if (!record.isBuilt()) return;
    RenderTextureBarrier barriers[3];
    uint32_t count = 0;
    if (toColor) {
        setupColorFramebuffer(worker);
        barriers[count++] = {texture.get(), RenderTextureLayout::COLOR_WRITE};
    } else {
        setupDepthFramebuffer(worker);
        barriers[count++] = {texture.get(), RenderTextureLayout::DEPTH_WRITE};
        barriers[count++] = {dummyTexture.get(), RenderTextureLayout::COLOR_WRITE};
    }
    barriers[count++] = {source->texture.get(), RenderTextureLayout::SHADER_READ};
    // The copy set lives on the source and is bound to its texture once; the source's
    // releaseTextures drops it when that texture is replaced.
    if (source->copySet == nullptr) {
        source->copySet = std::make_unique<RenderTargetCopyDescriptorSet>(worker->device());
        source->copySet->get()->setTexture(source->copySet->gInput, source->texture.get(),
                                           RenderTextureLayout::SHADER_READ, source->textureView.get());
    }
    RenderCommandList* list = worker->commandList();
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, count);
    list->setFramebuffer(framebuffer.get());
    bindGraphics(list, record);
    list->setGraphicsDescriptorSet(source->copySet->get(), 0);
    interop::RenderTargetCopyCB constants;
    constants.usesHDR = library.usesHDR ? 1 : 0;
    list->setGraphicsPushConstants(0, &constants);
    // Draws exactly the requested rectangle in target pixels, with the scissor rounded outward.
    drawFullScreen(list, float(left), float(top), float(copyWidth), float(copyHeight));
    markForResolve();
}

void RenderTarget::resolveTarget(RenderWorker* worker, const ShaderLibrary& library) {
    if (!markedForResolve) return;
    // The flag is cleared even on single-sample targets, which have nothing to resolve.
    markedForResolve = false;
    if (resolvedTexture == nullptr) return;
    RenderCommandList* list = worker->commandList();
    // The hardware path does a copy-stage resolve of the whole texture. Otherwise the
    // textureResolve shader samples the texture into the resolved copy.
    if (library.usesHardwareResolve.load(std::memory_order_relaxed)) {
        const RenderTextureBarrier barriers[] = {{texture.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                                 {resolvedTexture.get(), RenderTextureLayout::RESOLVE_DEST}};
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers, 2);
        list->resolveTexture(resolvedTexture.get(), texture.get());
        return;
    }
    const RenderTextureBarrier barriers[] = {{texture.get(), RenderTextureLayout::SHADER_READ},
                                             {resolvedTexture.get(), RenderTextureLayout::COLOR_WRITE}};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
    if (resolveSet == nullptr) {
        resolveSet = std::make_unique<TextureCopyDescriptorSet>(worker->device());
        resolveSet->get()->setTexture(resolveSet->gInput, texture.get(), RenderTextureLayout::SHADER_READ,
                                      textureView.get());
    }
    recordRasterResolve(worker, resolveSet.get(), 0, 0, width, height, library);
}

void RenderTarget::recordRasterResolve(RenderWorker* worker, TextureCopyDescriptorSet* set, uint32_t x, uint32_t y,
                                       uint32_t w, uint32_t h, const ShaderLibrary& library) {
    if (!library.textureResolve.isBuilt()) return;
    RenderCommandList* list = worker->commandList();
    // Writes into the resolved copy when one exists, else into this target's own framebuffer.
    if (resolvedTexture != nullptr) {
        setupResolveFramebuffer(worker);
        list->setFramebuffer(resolveFramebuffer.get());
    } else {
        setupColorFramebuffer(worker);
        list->setFramebuffer(framebuffer.get());
    }
    bindGraphics(list, library.textureResolve);
    list->setGraphicsDescriptorSet(set->get(), 0);
    interop::TextureCopyCB constants;
    // The shader receives the region in pixels, with its offset as uvScroll and its size as
    // uvScale.
    constants.uvScroll = {float(x), float(y)};
    constants.uvScale = {float(w), float(h)};
    list->setGraphicsPushConstants(0, &constants);
    drawFullScreen(list, float(x), float(y), float(w), float(h));
}

void RenderTarget::resolveFromTarget(RenderWorker* worker, RenderTarget* source, const ShaderLibrary& library) {
    // Only the overlap is resolved. Example: a 1280x960 source into a 640x480 target resolves
    // 640x480.
    const uint32_t w = std::min(width, source->width);
    const uint32_t h = std::min(height, source->height);
    RenderCommandList* list = worker->commandList();
    // The hardware route also needs the device's resolveModes capability; otherwise the shader
    // path runs.
    if (library.usesHardwareResolve.load(std::memory_order_relaxed) &&
        worker->device()->getCapabilities().resolveModes) {
        const RenderTextureBarrier barriers[] = {{source->texture.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                                 {texture.get(), RenderTextureLayout::RESOLVE_DEST}};
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers, 2);
        const RenderRect rect{0, 0, int32_t(w), int32_t(h)};
        list->resolveTextureRegion(texture.get(), 0, 0, source->texture.get(), &rect, RenderResolveMode::AVERAGE);
    } else {
        const RenderTextureBarrier barriers[] = {{source->texture.get(), RenderTextureLayout::SHADER_READ},
                                                 {getResolvedTexture(), RenderTextureLayout::COLOR_WRITE}};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        if (source->resolveSet == nullptr) {
            source->resolveSet = std::make_unique<TextureCopyDescriptorSet>(worker->device());
            source->resolveSet->get()->setTexture(source->resolveSet->gInput, source->texture.get(),
                                                  RenderTextureLayout::SHADER_READ, source->textureView.get());
        }
        recordRasterResolve(worker, source->resolveSet.get(), 0, 0, w, h, library);
    }
    // The content now comes from the source, so this target takes on the source's scale and
    // misalignment.
    resolutionScale = source->resolutionScale;
    downsampleMultiplier = source->downsampleMultiplier;
    rawMisalignment = source->rawMisalignment;
    misalignmentX = source->misalignmentX;
}

void RenderTarget::downsampleTarget(RenderWorker* worker, const ShaderLibrary& library) {
    // Resolving first gives the box filter up-to-date single-sample pixels.
    resolveTarget(worker, library);
    if (!library.boxFilter.isBuilt() || isEmpty()) return;
    if (downsampledMultiplier != downsampleMultiplier) downsampledTexture.reset();
    const uint32_t m = std::max(downsampleMultiplier, 1u);
    // Example: 1280x960 at multiplier 4 gives 320x240; a side smaller than m gives 1.
    const uint32_t dw = width < m ? 1 : width / m;
    const uint32_t dh = height < m ? 1 : height / m;
    RenderDevice* device = worker->device();
    if (downsampledTexture == nullptr) {
        downsampledTexture = device->createTexture(RenderTextureDesc::Texture2D(
            dw, dh, 1, colorBufferFormat(usesHDR), RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS));
        downsampledTexture->setName("Render Target Downsampled");
        downsampledMultiplier = m;
    }
    if (boxFilterSet == nullptr) boxFilterSet = std::make_unique<BoxFilterDescriptorSet>(device);
    // Both bindings are rewritten on every call because the output may have been recreated above.
    boxFilterSet->get()->setTexture(boxFilterSet->gInput, getResolvedTexture(), RenderTextureLayout::SHADER_READ,
                                    getResolvedTextureView());
    boxFilterSet->get()->setTexture(boxFilterSet->gOutput, downsampledTexture.get(), RenderTextureLayout::GENERAL);

    RenderCommandList* list = worker->commandList();
    const RenderTextureBarrier barriers[] = {{getResolvedTexture(), RenderTextureLayout::SHADER_READ},
                                             {downsampledTexture.get(), RenderTextureLayout::GENERAL}};
    list->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, barriers, 2);
    list->setPipeline(library.boxFilter.pipeline.get());
    list->setComputePipelineLayout(library.boxFilter.pipelineLayout.get());
    list->setComputeDescriptorSet(boxFilterSet->get(), 0);
    interop::BoxFilterCB constants;
    constants.Resolution = {int32_t(width), int32_t(height)};
    constants.ResolutionScale = {int32_t(m), int32_t(m)};
    constants.Misalignment = {int32_t(misalignmentX), 0};
    list->setComputePushConstants(0, &constants);
    // One 8x8 group per output tile, rounded up: 320x240 dispatches 40x30 groups.
    list->dispatch((dw + 7) / 8, (dh + 7) / 8, 1);
}

} // namespace Vesk
