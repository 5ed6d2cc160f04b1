/*
 * Caches render targets and framebuffers in maps keyed by a 64-bit XXH3 hash of their key structs.
 * RenderTargetManager creates each target on first request and lets overrides redirect a key to
 * another target. RenderFramebufferManager builds one storage per key and can drop all storages
 * using a target.
 */
#include "vesk_framebuffers/vesk_render_target_manager.h"

#include <xxhash.h>

namespace Vesk {

// Every byte of the struct is hashed, so keys match only if all their bytes match.
uint64_t RenderTargetKey::hash() const { return XXH3_64bits(this, sizeof(RenderTargetKey)); }

uint64_t RenderFramebufferKey::hash() const { return XXH3_64bits(this, sizeof(RenderFramebufferKey)); }

RenderTarget* RenderTargetManager::get(const RenderTargetKey& key, bool ignoreOverrides) {
    const uint64_t hash = key.hash();
    if (!ignoreOverrides) {
        auto it = overrides.find(hash);
        if (it != overrides.end()) return it->second;
    }
    std::unique_ptr<RenderTarget>& target = targets[hash];
    if (target == nullptr) {
        // Created with the manager's current multisampling and HDR settings; later calls return
        // this same target.
        target = std::make_unique<RenderTarget>(key.address, FramebufferType(key.type), multisampling, usesHDR);
    }
    return target.get();
}

void RenderTargetManager::setOverride(const RenderTargetKey& key, RenderTarget* target) {
    overrides[key.hash()] = target;
}

void RenderTargetManager::removeOverride(const RenderTargetKey& key) { overrides.erase(key.hash()); }

void RenderFramebufferStorage::setup(sorvo::RenderDevice* device, const RenderFramebufferKey& newKey,
                                     RenderTarget* color, RenderTarget* depth) {
    key = newKey;
    colorTarget = color;
    depthTarget = depth;
    // Revisions are stored for later comparison with the targets' textureRevision.
    colorTargetRevision = color != nullptr ? color->textureRevision : 0;
    depthTargetRevision = depth != nullptr ? depth->textureRevision : 0;
    const sorvo::RenderTexture* colors[] = {color != nullptr ? color->texture.get() : nullptr};
    sorvo::RenderFramebufferDesc desc;
    desc.colorAttachments = color != nullptr ? colors : nullptr;
    desc.colorAttachmentsCount = color != nullptr ? 1 : 0;
    desc.depthAttachment = depth != nullptr ? depth->texture.get() : nullptr;
    framebuffer = device->createFramebuffer(desc);
    if (depth != nullptr) {
        // A second framebuffer uses the same attachments with read-only depth.
        desc.depthAttachmentReadOnly = true;
        framebufferDepthRead = device->createFramebuffer(desc);
    }
}

RenderFramebufferStorage* RenderFramebufferManager::get(const RenderFramebufferKey& key, RenderTarget* colorTarget,
                                                        RenderTarget* depthTarget) {
    RenderFramebufferStorage& storage = storages[key.hash()];
    // Only a fresh storage is set up; an existing one is returned as is, even when other targets
    // are passed.
    if (storage.colorTarget == nullptr && storage.depthTarget == nullptr) {
        storage.setup(device, key, colorTarget, depthTarget);
    }
    return &storage;
}

void RenderFramebufferManager::destroyAllWithRenderTarget(const RenderTarget* target) {
    for (auto it = storages.begin(); it != storages.end();) {
        if (it->second.colorTarget == target || it->second.depthTarget == target) {
            it = storages.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace Vesk
