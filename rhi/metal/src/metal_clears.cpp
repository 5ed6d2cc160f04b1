/*
 * Implements the Metal command list's colour and depth-stencil clears. A clear without rectangles
 * only records a clear load action and value in the slot for that attachment and sets
 * pendingClears, without touching the encoder. A clear with rectangles draws quads into the open
 * render encoder. It uses a clear pipeline from the device, with the clear value repeated per
 * rectangle as fragment bytes. Afterwards it marks all graphics state dirty, because the draw
 * replaced the pipeline, depth-stencil state, viewport, scissor and vertex bytes. In loadActions
 * and clearValues, depth's slot follows the colour attachments and stencil's comes right after it.
 */
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "metal_commands.h"
#include "metal_device.h"
#include "metal_framebuffer.h"
#include "metal_resources.h"

namespace sorvo {

namespace {

// Rectangles drawn per clear quad batch: the colours or depths of one batch
// travel as fragment bytes in a fixed block.
constexpr uint32_t MaxClearRects = 16;

using ClearVertex = std::array<float, 2>;

// Reused between clears on the same thread.
thread_local std::vector<ClearVertex> clearVertices;

// Six clip-space corners of the rectangle as two triangles.
void prepareClearVertices(const RenderRect& rect, float width, float height, ClearVertex* vertices) {
    // Pixel edges map to clip space with y flipped: for width 800, left 200 gives x0 = 2*200/800 -
    // 1 = -0.5; for height 600, top 0 gives y0 = 1.
    const float x0 = 2.0f * float(rect.left) / width - 1.0f;
    const float x1 = 2.0f * float(rect.right) / width - 1.0f;
    const float y0 = 1.0f - 2.0f * float(rect.top) / height;
    const float y1 = 1.0f - 2.0f * float(rect.bottom) / height;
    // The two triangles share the x0,y0 to x1,y1 diagonal, so six vertices cover the rectangle
    // without an index buffer.
    vertices[0] = {x0, y0};
    vertices[1] = {x0, y1};
    vertices[2] = {x1, y1};
    vertices[3] = {x1, y1};
    vertices[4] = {x1, y0};
    vertices[5] = {x0, y0};
}

void setDepthFormats(MTL::RenderPipelineDescriptor* descriptor, const MetalAttachment& depth) {
    const MTL::PixelFormat format = toMTL(depth.format);
    descriptor->setDepthAttachmentPixelFormat(format);
    // Only the combined depth-stencil format also sets a stencil format; other depth formats leave
    // it unset.
    if (depth.format == RenderFormat::D32_FLOAT_S8_UINT) {
        descriptor->setStencilAttachmentPixelFormat(format);
    }
}

// No attachment takes the colour of a depth clear.
constexpr uint32_t NoColorAttachment = ~0u;

// Every colour attachment of the framebuffer with its pixel format, as Metal
// requires of a pipeline drawn in its pass; only `written` keeps its write
// mask, so only it takes the clear colour.
void describeColorAttachments(MTL::RenderPipelineDescriptor* descriptor, const MetalFramebuffer* framebuffer,
                              uint32_t written) {
    // Every colour attachment is described, so the pipeline matches the pass. Since
    // NoColorAttachment equals no index, a depth clear masks out every colour attachment.
    for (uint32_t i = 0; i < framebuffer->colorAttachments.size(); i++) {
        auto* attachment = descriptor->colorAttachments()->object(i);
        attachment->setPixelFormat(framebuffer->colorAttachments[i].getTexture()->pixelFormat());
        if (i != written) {
            attachment->setWriteMask(MTL::ColorWriteMaskNone);
        }
    }
}

} // namespace

// Because a clear draw replaced the pipeline, the depth-stencil state, the viewport, the scissor
// and vertex buffer 0, everything is flagged from set 0 and for all vertex buffers so that the
// next draw sets them again.
void MetalCommandList::invalidateGraphicsState() {
    graphicsDirty = GraphicsDirty::ALL;
    firstDirtyGraphicsSet = 0;
    dirtyVertexBuffers = AllVertexBuffers;
    stateCacheInvalid = true;
}

void MetalCommandList::setCommonClearState() {
    const auto width = double(framebuffer->width);
    const auto height = double(framebuffer->height);
    // A full-framebuffer viewport lets the clip-space corners map back exactly to the requested
    // pixel rectangles.
    renderEncoder->setViewport(MTL::Viewport{0.0, 0.0, width, height, 0.0, 1.0});
    renderEncoder->setScissorRect(clampScissorRectIfNecessary(
        RenderRect{0, 0, int32_t(framebuffer->width), int32_t(framebuffer->height)}, framebuffer));
    // Fill mode, no culling and zero bias keep the quads from being culled or offset by whatever
    // the last draw set.
    renderEncoder->setTriangleFillMode(MTL::TriangleFillModeFill);
    renderEncoder->setCullMode(MTL::CullModeNone);
    renderEncoder->setDepthBias(0.0f, 0.0f, 0.0f);
}

namespace {

// The quads of up to MaxClearRects rectangles, reading `value` (16 bytes per
// rectangle for colours, 4 for depths) from fragment buffer 0.
void drawClearRects(MTL::RenderCommandEncoder* encoder, const MetalFramebuffer* framebuffer, const RenderRect* rects,
                    uint32_t count, const void* value, uint32_t valueSize) {
    // Six vertices per rectangle, stored in the thread's reused vector.
    clearVertices.resize(size_t(6) * count);
    for (uint32_t i = 0; i < count; i++) {
        prepareClearVertices(rects[i], float(framebuffer->width), float(framebuffer->height), &clearVertices[6 * i]);
    }
    encoder->setVertexBytes(clearVertices.data(), clearVertices.size() * sizeof(ClearVertex), 0);
    // Holds at most MaxClearRects values of up to 16 bytes each; the value is repeated once per
    // rectangle.
    std::array<uint8_t, MaxClearRects* 16> block = {};
    for (uint32_t i = 0; i < count; i++) {
        memcpy(block.data() + size_t(i) * valueSize, value, valueSize);
    }
    // The length is rounded up to 16 bytes: three depth rectangles make 12 bytes, which are sent
    // as 16. Colours are already 16 bytes each.
    encoder->setFragmentBytes(block.data(), (count * valueSize + 15) / 16 * 16, 0);
    encoder->drawPrimitives(MTL::PrimitiveTypeTriangle, 0, 6 * count, 1, 0);
}

} // namespace

void MetalCommandList::clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                                  uint32_t clearRectsCount) {
    // The index must name an existing colour attachment; the depth and stencil slots after them
    // are reached only through clearDepthStencil.
    if (framebuffer == nullptr || attachmentIndex >= framebuffer->colorAttachments.size()) {
        fprintf(stderr, "clearColor: the framebuffer has no colour attachment %u.\n", attachmentIndex);
        return;
    }
    // With no rectangles nothing is drawn; the slot's load action and value wait for whatever
    // consumes pendingClears.
    if (clearRectsCount == 0) {
        loadActions[attachmentIndex] = MTL::LoadActionClear;
        clearValues[attachmentIndex] = ClearValue{{colorValue.r, colorValue.g, colorValue.b, colorValue.a}};
        pendingClears = true;
        return;
    }
    AutoreleaseScope scope;
    // A zero width or height would divide by zero in the vertex maths, and drawing needs an active
    // render encoder.
    if (framebuffer->width == 0 || framebuffer->height == 0 || !checkActiveRenderEncoder()) {
        return;
    }
    renderEncoder->pushDebugGroup(metalString("ColorClear"));
    const MetalAttachment& attachment = framebuffer->colorAttachments[attachmentIndex];
    MTL::RenderPipelineDescriptor* descriptor = MTL::RenderPipelineDescriptor::alloc()->init();
    descriptor->setVertexFunction(device->clearVertexFunction);
    descriptor->setFragmentFunction(device->clearColorFunction);
    descriptor->setRasterSampleCount(attachment.sampleCount);
    describeColorAttachments(descriptor, framebuffer, attachmentIndex);
    if (framebuffer->depthAttachment.format != RenderFormat::UNKNOWN) {
        setDepthFormats(descriptor, framebuffer->depthAttachment);
        renderEncoder->setDepthStencilState(device->colorClearDepthState);
    }
    // The false, false flags mean the colour clear writes neither depth nor stencil. The
    // descriptor is released right after this call.
    MTL::RenderPipelineState* pipeline = device->getOrCreateClearRenderPipelineState(descriptor, false, false);
    descriptor->release();
    // If no pipeline is returned, nothing is drawn, but the debug group is still popped and the
    // state invalidated.
    if (pipeline != nullptr) {
        renderEncoder->setRenderPipelineState(pipeline);
        setCommonClearState();
        const float color[4] = {colorValue.r, colorValue.g, colorValue.b, colorValue.a};
        // Rectangles go in batches of MaxClearRects: 40 rectangles draw as 16, 16 and 8.
        for (uint32_t first = 0; first < clearRectsCount; first += MaxClearRects) {
            drawClearRects(renderEncoder, framebuffer, clearRects + first,
                           std::min(MaxClearRects, clearRectsCount - first), color, sizeof(color));
        }
    }
    renderEncoder->popDebugGroup();
    invalidateGraphicsState();
}

void MetalCommandList::clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                         const RenderRect* clearRects, uint32_t clearRectsCount) {
    if (!clearDepth && !clearStencil) {
        return;
    }
    if (framebuffer == nullptr || framebuffer->depthAttachment.format == RenderFormat::UNKNOWN) {
        fprintf(stderr, "clearDepthStencil: the framebuffer has no depth attachment.\n");
        return;
    }
    // With two colour attachments, depth's slot is 2 and stencil's is 3.
    const auto depthPosition = static_cast<uint32_t>(framebuffer->colorAttachments.size());
    if (clearRectsCount == 0) {
        if (clearDepth) {
            loadActions[depthPosition] = MTL::LoadActionClear;
            clearValues[depthPosition] = ClearValue{{depthValue, 0.0f, 0.0f, 0.0f}};
        }
        if (clearStencil) {
            loadActions[depthPosition + 1] = MTL::LoadActionClear;
            // The stencil value is carried as the first float of the clear value.
            clearValues[depthPosition + 1] = ClearValue{{float(stencilValue), 0.0f, 0.0f, 0.0f}};
        }
        pendingClears = true;
        return;
    }
    AutoreleaseScope scope;
    if (framebuffer->width == 0 || framebuffer->height == 0 || !checkActiveRenderEncoder()) {
        return;
    }
    renderEncoder->pushDebugGroup(metalString("DepthClear"));
    const MetalAttachment& depth = framebuffer->depthAttachment;
    MTL::RenderPipelineDescriptor* descriptor = MTL::RenderPipelineDescriptor::alloc()->init();
    descriptor->setVertexFunction(device->clearVertexFunction);
    descriptor->setFragmentFunction(device->clearDepthFunction);
    setDepthFormats(descriptor, depth);
    descriptor->setRasterSampleCount(depth.sampleCount);
    describeColorAttachments(descriptor, framebuffer, NoColorAttachment);
    // Picks the state for the parts being cleared; the case where both are false has already
    // returned.
    renderEncoder->setDepthStencilState(clearDepth && clearStencil ? device->depthStencilClearState
                                        : clearDepth               ? device->depthClearState
                                                                   : device->stencilClearState);
    // The stencil value reaches the attachment through the reference value, since the fragment
    // bytes carry only depth.
    renderEncoder->setStencilReferenceValue(stencilValue);
    MTL::RenderPipelineState* pipeline =
        device->getOrCreateClearRenderPipelineState(descriptor, clearDepth, clearStencil);
    descriptor->release();
    if (pipeline != nullptr) {
        renderEncoder->setRenderPipelineState(pipeline);
        setCommonClearState();
        for (uint32_t first = 0; first < clearRectsCount; first += MaxClearRects) {
            // Each batch sends the 4-byte depth once per rectangle.
            drawClearRects(renderEncoder, framebuffer, clearRects + first,
                           std::min(MaxClearRects, clearRectsCount - first), &depthValue, sizeof(depthValue));
        }
    }
    renderEncoder->popDebugGroup();
    invalidateGraphicsState();
}

} // namespace sorvo
