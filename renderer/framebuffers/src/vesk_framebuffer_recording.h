#pragma once
// What the framebuffer manager collects while it records a set of operations,
// so that each kind is recorded as one batch with one barrier call on each
// side: tile copies (drawn), reinterpretations (dispatched) and the newly made
// textures whose contents are discarded first. One set per recording thread.

#include <set>
#include <vector>

#include "vesk_framebuffers/vesk_framebuffer_manager.h"
#include "vesk_programs/vesk_shader_records.h"

namespace Vesk {

struct FramebufferManager::CopyRecord {
    sorvo::RenderTexture* destination = nullptr;
    sorvo::RenderFramebuffer* framebuffer = nullptr;
    TextureCopyDescriptorSet* set = nullptr;
    interop::TextureCopyCB constants;
};

struct FramebufferManager::ReinterpretRecord {
    sorvo::RenderTexture* destination = nullptr;
    ReinterpretDescriptorSet* set = nullptr;
    interop::FbReinterpretCB constants;
};

struct FramebufferManager::RecordingLists {
    std::vector<CopyRecord> copies;
    // The targets the copies read, each once, in ascending pointer order.
    std::set<RenderTarget*> copySources;
    std::vector<ReinterpretRecord> reinterpretations;
    std::vector<sorvo::RenderTexture*> discards;
    std::vector<sorvo::RenderTextureBarrier> barriers;
    std::vector<sorvo::RenderTextureBarrier> afterBarriers;

    void clear() {
        copies.clear();
        copySources.clear();
        reinterpretations.clear();
        discards.clear();
        barriers.clear();
        afterBarriers.clear();
    }
};

} // namespace Vesk
