#pragma once
// Render targets by the framebuffer they stand for, created on demand with
// the current multisampling and colour format, with overrides that substitute
// a target for a key; and the GPU framebuffer objects (passes) built over a
// colour and a depth target. Neither has locks: each manager is used by one
// thread at a time (the frame state's by the Gfx Thread, the shared ones by
// the workload thread and, under the shared resources' lock, the present
// thread).

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "sorvo/render_interface.h"
#include "vesk_framebuffers/vesk_render_target.h"

namespace Vesk {

// Hashed as raw bytes: always zero-initialised before it is filled.
struct RenderTargetKey {
    uint32_t address = 0;
    // In N64 pixels.
    uint32_t width = 0;
    uint32_t siz = 0;
    uint32_t type = 0;

    RenderTargetKey() = default;
    RenderTargetKey(uint32_t address, uint32_t width, uint32_t siz, FramebufferType type)
        : address(address), width(width), siz(siz), type(uint32_t(type)) {}
    uint64_t hash() const;
    bool isEmpty() const { return width == 0 || type == 0; }
};

static_assert(sizeof(RenderTargetKey) == 16);

class RenderTargetManager {
public:
    // The override registered for the key (unless ignored), else the target
    // kept for it, else a new, empty one. Never null.
    RenderTarget* get(const RenderTargetKey& key, bool ignoreOverrides);
    void setOverride(const RenderTargetKey& key, RenderTarget* target);
    void removeOverride(const RenderTargetKey& key);
    // For targets created from now on.
    void setMultisampling(const sorvo::RenderMultisampling& value) { multisampling = value; }
    void setUsesHDR(bool value) { usesHDR = value; }
    // Every owned target goes; overrides stay.
    void destroyAll() { targets.clear(); }

    std::unordered_map<uint64_t, std::unique_ptr<RenderTarget>> targets;
    // Not owned.
    std::unordered_map<uint64_t, RenderTarget*> overrides;
    sorvo::RenderMultisampling multisampling;
    bool usesHDR = false;
};

// The attachments of a pass: its colour and depth target keys, and which
// interpolation target (index + 1, 0 for none) the colour target stands in
// for. Hashed as raw bytes.
struct RenderFramebufferKey {
    RenderTargetKey colorTargetKey;
    RenderTargetKey depthTargetKey;
    uint32_t targetIndexPlusOne = 0;

    uint64_t hash() const;
};

static_assert(sizeof(RenderFramebufferKey) == 36);

struct RenderFramebufferStorage {
    RenderFramebufferKey key;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    std::unique_ptr<sorvo::RenderFramebuffer> framebuffer;
    // The same attachments with the depth read-only; only with a depth target.
    std::unique_ptr<sorvo::RenderFramebuffer> framebufferDepthRead;
    // The targets' texture revisions when the passes were made.
    uint64_t colorTargetRevision = 0;
    uint64_t depthTargetRevision = 0;

    void setup(sorvo::RenderDevice* device, const RenderFramebufferKey& key, RenderTarget* colorTarget,
               RenderTarget* depthTarget);
};

class RenderFramebufferManager {
public:
    explicit RenderFramebufferManager(sorvo::RenderDevice* device) : device(device) {}

    // Finds or creates the passes for the key; an entry is set up once.
    RenderFramebufferStorage* get(const RenderFramebufferKey& key, RenderTarget* colorTarget,
                                  RenderTarget* depthTarget);
    void destroyAll() { storages.clear(); }
    // Entries over a target whose textures were replaced.
    void destroyAllWithRenderTarget(const RenderTarget* target);

    sorvo::RenderDevice* device;
    std::unordered_map<uint64_t, RenderFramebufferStorage> storages;
};

} // namespace Vesk
