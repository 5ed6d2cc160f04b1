// Render targets and their managers on lavapipe: targets only grow, the
// resolved texture exists only when multisampled, the downsampled copy's
// size, keys, overrides and formats of the target manager, and the passes of
// the render framebuffer manager.

#include <gtest/gtest.h>

#include "framebuffers_on_device.h"
#include "morvex_test/recording_command_list.h"

namespace Vesk::test {
namespace {

using namespace sorvo;

// makeTarget builds an unsized target at address 0x80000 with the given sample count and type.
class RenderTargets : public FramebuffersOnDevice {
protected:
    RenderTarget makeTarget(uint32_t samples, FramebufferType type = FramebufferType::Color) {
        RenderMultisampling multisampling;
        multisampling.sampleCount = samples;
        return RenderTarget(0x80000, type, multisampling, false);
    }
};

// resize returns true and bumps textureRevision only when a dimension grows, and each dimension
// keeps its maximum. For example, 320×240 followed by 640×100 gives 640×240 at revision 2.
TEST_F(RenderTargets, TargetsOnlyGrow) {
    RenderTarget target = makeTarget(1);
    EXPECT_TRUE(target.isEmpty());
    EXPECT_TRUE(target.resize(worker.get(), 320, 240));
    EXPECT_EQ(target.textureRevision, 1u);
    const RenderTexture* texture = target.texture.get();
    EXPECT_FALSE(target.resize(worker.get(), 160, 120));
    EXPECT_EQ(target.texture.get(), texture);
    EXPECT_TRUE(target.resize(worker.get(), 640, 100));
    EXPECT_EQ(target.width, 640u);
    EXPECT_EQ(target.height, 240u);
    EXPECT_EQ(target.textureRevision, 2u);
    EXPECT_FALSE(target.usesResolve());
    // A single-sampled target resolves to its own texture, while a 4-sample target has a separate
    // resolved texture.
    EXPECT_EQ(target.getResolvedTexture(), target.texture.get());
    EXPECT_EQ(target.format, RenderFormat::R8G8B8A8_UNORM);

    RenderTarget multisampled = makeTarget(4);
    multisampled.resize(worker.get(), 64, 64);
    EXPECT_TRUE(multisampled.usesResolve());
    EXPECT_NE(multisampled.getResolvedTexture(), multisampled.texture.get());

    RenderTarget depth = makeTarget(1, FramebufferType::Depth);
    depth.resize(worker.get(), 64, 64);
    EXPECT_EQ(depth.format, RenderFormat::D32_FLOAT);
    begin();
    depth.clearDepthTarget(worker.get());
    execute();
    // Clearing a depth target leaves it with a dummy texture.
    EXPECT_NE(depth.dummyTexture, nullptr);
}

// A 1000×3 target downsampled by 4 yields a 250×1 copy, since the three rows collapse into one.
TEST_F(RenderTargets, DownsamplingByFourOfAThinTarget) {
    RenderTarget target = makeTarget(1);
    target.resize(worker.get(), 1000, 3);
    target.downsampleMultiplier = 4;
    // The recording list wraps the fixture's list, so the worker's calls are captured for checking
    // and still run. The pointer is reset after execute so later work records straight to the
    // list.
    test::RecordingCommandList recording(list.get());
    worker->recording = &recording;
    begin();
    target.clearColorTarget(worker.get());
    target.downsampleTarget(worker.get(), *library);
    execute();
    worker->recording = nullptr;
    EXPECT_EQ(target.downsampledMultiplier, 4u);
    EXPECT_NE(std::find(recording.calls.begin(), recording.calls.end(), "dispatch 32 1 1"), recording.calls.end());
    const std::vector<uint32_t> pixels = readColors(target.downsampledTexture.get(), 250, 1);
    // The last texel of the 250-wide copy reads as opaque black after the clear, which shows the
    // dispatch reached the right edge.
    EXPECT_EQ(pixels[249], 0xFF000000u);
}

// get returns one target per key, and a different type gives a different target. An override
// answers get(key, false), while get(key, true) returns the manager's own target.
TEST_F(RenderTargets, TheTargetManagerKeysOverridesAndFormats) {
    const RenderTargetKey key(0x80000, 320, 2, FramebufferType::Color);
    RenderTarget* a = targets->get(key, false);
    EXPECT_EQ(targets->get(key, false), a);
    EXPECT_EQ(targets->get(key, true), a);
    EXPECT_NE(targets->get(RenderTargetKey(0x80000, 320, 2, FramebufferType::Depth), false), a);

    RenderTarget stand = makeTarget(1);
    targets->setOverride(key, &stand);
    EXPECT_EQ(targets->get(key, false), &stand);
    EXPECT_EQ(targets->get(key, true), a);
    targets->removeOverride(key);
    EXPECT_EQ(targets->get(key, false), a);

    targets->setOverride(key, &stand);
    // destroyAll leaves the override in place, and get(key, true) then creates a new, empty
    // target.
    targets->destroyAll();
    EXPECT_EQ(targets->get(key, false), &stand);
    RenderTarget* fresh = targets->get(key, true);
    EXPECT_TRUE(fresh->isEmpty());

    // A key is empty when its width is 0 or its type is None.
    EXPECT_TRUE(RenderTargetKey(0x80000, 0, 2, FramebufferType::Color).isEmpty());
    EXPECT_TRUE(RenderTargetKey(0x80000, 320, 2, FramebufferType::None).isEmpty());
    EXPECT_FALSE(key.isEmpty());

    fresh->resize(worker.get(), 8, 8);
    // The HDR setting shows only in targets sized after it is set: fresh was resized before and
    // keeps RGBA8, while later gets 16-bit channels.
    targets->setUsesHDR(true);
    RenderTarget* later = targets->get(RenderTargetKey(0x90000, 320, 2, FramebufferType::Color), false);
    later->resize(worker.get(), 8, 8);
    EXPECT_EQ(fresh->format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(later->format, RenderFormat::R16G16B16A16_UNORM);
}

// Pass storages are cached per RenderFramebufferKey and record the revisions of the targets they
// were built from. A colour-only key gets no depth-read framebuffer.
TEST_F(RenderTargets, FramebufferPassesFollowTheirTargets) {
    RenderFramebufferManager passes(device.get());
    RenderTarget color = makeTarget(1);
    RenderTarget depth = makeTarget(1, FramebufferType::Depth);
    color.resize(worker.get(), 64, 64);
    depth.resize(worker.get(), 64, 64);

    RenderFramebufferKey colorOnly;
    colorOnly.colorTargetKey = RenderTargetKey(0x80000, 64, 2, FramebufferType::Color);
    RenderFramebufferStorage* a = passes.get(colorOnly, &color, nullptr);
    EXPECT_NE(a->framebuffer, nullptr);
    EXPECT_EQ(a->framebufferDepthRead, nullptr);
    EXPECT_EQ(a->colorTargetRevision, 1u);

    RenderFramebufferKey both = colorOnly;
    both.depthTargetKey = RenderTargetKey(0xA0000, 64, 2, FramebufferType::Depth);
    RenderFramebufferStorage* b = passes.get(both, &color, &depth);
    EXPECT_NE(b->framebufferDepthRead, nullptr);
    EXPECT_EQ(passes.get(both, &color, &depth), b);

    // A resized target takes its passes with it; the next get builds them anew.
    depth.resize(worker.get(), 128, 128);
    // Destroying the depth target's storages leaves only the colour-only one. The next get
    // rebuilds the storage from depth revision 2.
    passes.destroyAllWithRenderTarget(&depth);
    EXPECT_EQ(passes.storages.size(), 1u);
    b = passes.get(both, &color, &depth);
    EXPECT_EQ(b->depthTargetRevision, 2u);
    passes.destroyAll();
    EXPECT_TRUE(passes.storages.empty());
}

} // namespace
} // namespace Vesk::test
