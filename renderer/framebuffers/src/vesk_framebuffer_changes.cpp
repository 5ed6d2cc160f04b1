/*
 * Pools the textures that carry framebuffer changes between passes, keyed by id. use hands out an
 * unused change of the same type and rounded size, or creates one with a pixel texture, a boolean
 * texture and two descriptor sets over them. release frees one change by id and reset frees all of
 * them, keeping their textures for reuse.
 */
#include "vesk_framebuffers/vesk_framebuffer_changes.h"

#include "vesk_framebuffers/vesk_render_target.h"

namespace Vesk {

namespace {

// Rounds up to a multiple of 32: 1 and 32 give 32, 33 gives 64, and 0 stays 0.
uint32_t roundUp32(uint32_t value) { return uint32_t((uint64_t(value) + 31) & ~uint64_t(31)); }

} // namespace

FramebufferChange* FramebufferChangePool::use(RenderWorker* worker, FramebufferChange::Type type, uint32_t width,
                                              uint32_t height, bool usesHDR) {
    // Sizes are rounded before matching, so close sizes share entries; for example, 320 by 237 and
    // 320 by 240 both need 320 by 256.
    width = roundUp32(width);
    height = roundUp32(height);
    for (auto& [id, change] : changes) {
        if (!change.used && change.type == type && change.width == width && change.height == height) {
            change.used = true;
            return &change;
        }
    }

    // Ids only grow, so an id is never given to a second change.
    const uint64_t id = nextId++;
    FramebufferChange& change = changes[id];
    change.id = id;
    change.type = type;
    change.width = width;
    change.height = height;
    change.used = true;

    using namespace sorvo;
    RenderDevice* device = worker->device();
    const uint32_t flags = RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS;
    // Depth changes keep 32-bit float pixels, while color uses the render target color format for
    // the HDR setting.
    const RenderFormat pixelFormat =
        type == FramebufferChange::Type::Depth ? RenderFormat::R32_FLOAT : RenderTarget::colorBufferFormat(usesHDR);
    change.pixelTexture = device->createTexture(RenderTextureDesc::Texture2D(width, height, 1, pixelFormat, flags));
    change.booleanTexture =
        device->createTexture(RenderTextureDesc::Texture2D(width, height, 1, RenderFormat::R8_UINT, flags));

    change.drawChangesSet = std::make_unique<FramebufferDrawChangesDescriptorSet>(device);
    RenderDescriptorSet* draw = change.drawChangesSet->get();
    // The draw set binds the one pixel texture as both color and depth, so the same set serves
    // either type, with the booleans beside it.
    draw->setTexture(change.drawChangesSet->gColor, change.pixelTexture.get(), RenderTextureLayout::SHADER_READ);
    draw->setTexture(change.drawChangesSet->gDepth, change.pixelTexture.get(), RenderTextureLayout::SHADER_READ);
    draw->setTexture(change.drawChangesSet->gBoolean, change.booleanTexture.get(), RenderTextureLayout::SHADER_READ);

    change.readChangesSet = std::make_unique<FramebufferReadChangesDescriptorChangesSet>(device);
    RenderDescriptorSet* read = change.readChangesSet->get();
    // The read set binds the same textures in the GENERAL layout, which their unordered-access use
    // takes.
    read->setTexture(change.readChangesSet->gOutputChangeColor, change.pixelTexture.get(),
                     RenderTextureLayout::GENERAL);
    read->setTexture(change.readChangesSet->gOutputChangeDepth, change.pixelTexture.get(),
                     RenderTextureLayout::GENERAL);
    read->setTexture(change.readChangesSet->gOutputChangeBoolean, change.booleanTexture.get(),
                     RenderTextureLayout::GENERAL);
    return &change;
}

FramebufferChange* FramebufferChangePool::get(uint64_t id) {
    auto it = changes.find(id);
    // Unknown ids give null, and release ignores them.
    return it != changes.end() ? &it->second : nullptr;
}

void FramebufferChangePool::release(uint64_t id) {
    if (FramebufferChange* change = get(id)) change->used = false;
}

void FramebufferChangePool::reset() {
    // Textures and sets are kept, so later uses of the same sizes allocate nothing.
    for (auto& [id, change] : changes) change.used = false;
}

} // namespace Vesk
