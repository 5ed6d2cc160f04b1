#pragma once
// What the CPU wrote into a framebuffer, on the GPU: the new pixel values and
// a per-pixel flag of the pixels that changed, so that only those are drawn
// over the high-resolution target and GPU-drawn detail survives elsewhere.
// Changes are kept in pools and recycled by their rounded size.

#include <cstdint>
#include <map>
#include <memory>

#include "sorvo/render_interface.h"
#include "vesk_dl/vesk_services.h"
#include "vesk_programs/vesk_framebuffer_descriptor_sets.h"

namespace Vesk {

struct FramebufferChange {
    enum class Type : uint32_t {
        Color = 0,
        Depth = 1,
    };

    // Unique in its pool, from 1 upward, never reused.
    uint64_t id = 0;
    Type type = Type::Color;
    // The requested size rounded up to multiples of 32.
    uint32_t width = 0;
    uint32_t height = 0;
    // New values: one float per pixel for depth, the colour target format
    // otherwise.
    std::unique_ptr<sorvo::RenderTexture> pixelTexture;
    // Nonzero where the pixel changed.
    std::unique_ptr<sorvo::RenderTexture> booleanTexture;
    // The same two textures, drawn from and written by the compute reads.
    std::unique_ptr<FramebufferDrawChangesDescriptorSet> drawChangesSet;
    std::unique_ptr<FramebufferReadChangesDescriptorChangesSet> readChangesSet;
    // Taken for the current frame.
    bool used = false;
};

// Used by one thread at a time: a workload's pool by the Gfx Thread while the
// workload is filled and by the workload thread afterwards (the ring hands it
// over); the present ring's under its change-pool mutex.
class FramebufferChangePool {
public:
    // A free change of that type and rounded size, or a new one; marked used.
    FramebufferChange* use(RenderWorker* worker, FramebufferChange::Type type, uint32_t width, uint32_t height,
                           bool usesHDR);
    // Null for an id never handed out.
    FramebufferChange* get(uint64_t id);
    // Frees the change; unknown ids are ignored.
    void release(uint64_t id);
    // Frees every change (once per frame).
    void reset();

    uint64_t nextId = 1;
    // The pool owns the changes, so pointers to them stay valid for its life.
    std::map<uint64_t, FramebufferChange> changes;
};

} // namespace Vesk
