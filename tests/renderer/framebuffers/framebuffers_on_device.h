#pragma once
// The framebuffer layer on lavapipe: the programs' fixture with a render
// worker over its queue and list, a render target manager, a framebuffer
// manager, a texture cache that holds what a test puts in it, and a small
// RDRAM whose pixels tests write in N64 order.

#include <cstdint>
#include <map>
#include <vector>

#include "programs_on_device.h"
#include "vesk_framebuffers/vesk_framebuffer_manager.h"
#include "vesk_framebuffers/vesk_rdram_bytes.h"

namespace Vesk::test {

// The fixture's queue, list and fence as a render worker; recording goes
// through `recording` when a test sets one (wrapping the fixture's list).
class FixtureRenderWorker : public RenderWorker {
public:
    explicit FixtureRenderWorker(sorvo::test::VulkanTest& fixture) : fixture(fixture) {}
    sorvo::RenderDevice* device() const override { return fixture.device.get(); }
    sorvo::RenderCommandList* commandList() override { return recording != nullptr ? recording : fixture.list.get(); }
    void begin() override { commandList()->begin(); }
    void end() override { commandList()->end(); }
    void execute() override { fixture.queue->executeCommandLists(fixture.list.get(), fixture.fence.get()); }
    void wait() override { fixture.queue->waitForCommandFence(fixture.fence.get()); }

    sorvo::RenderCommandList* recording = nullptr;

private:
    sorvo::test::VulkanTest& fixture;
};

// Slots a test fills: a lookup finds a slot by hash.
class SlotTextureCache : public TextureCacheServices {
public:
    // Owns the textures.
    uint32_t add(uint64_t hash, std::unique_ptr<sorvo::RenderTexture> texture, bool tmem);

    bool hasReplacement(uint64_t) const override { return false; }
    void waitForGPUUploads() override {}
    bool evict(uint64_t, std::vector<uint64_t>&) override { return false; }
    void incrementLock() override {}
    void decrementLock() override {}
    void copyTable(TextureCacheTable& table) override;
    bool useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex) override;
    bool useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex, interop::float2& textureScale,
                    interop::float3& textureDimensions, bool& hasReplacement, bool& hasMipmaps,
                    bool& shiftHalf) override;
    TextureCacheEntry textureEntry(uint32_t index) override;

    std::vector<std::unique_ptr<sorvo::RenderTexture>> textures;
    std::vector<TextureCacheEntry> entries;
    std::vector<hlsl::float3> dimensions;
    std::map<uint64_t, uint32_t> slots;
    uint32_t version = 0;
};

class FramebuffersOnDevice : public ProgramsOnDevice {
public:
    static constexpr uint32_t RDRAMSize = 2u << 20;

    void SetUp() override;
    void TearDown() override;

    RDRAMView view() { return {rdram.data(), rdram.size()}; }
    // Writes N64-order bytes at an N64 address.
    void putBytes(uint32_t address, const std::vector<uint8_t>& bytes) {
        writeN64Order(view(), address, bytes.data(), uint32_t(bytes.size()));
    }
    void putHalf(uint32_t address, uint16_t value) { putBytes(address, {uint8_t(value >> 8), uint8_t(value)}); }
    uint8_t byteAt(uint32_t address) const { return rdram[address ^ 3]; }
    // A colour target of the framebuffer, sized for the scale, holding the
    // framebuffer's RDRAM pixels (read whole and drawn as a change).
    RenderTarget* loadTarget(FramebufferManager& manager, Framebuffer* fb, hlsl::float2 scale);
    // RGBA8 texels of a colour texture.
    std::vector<uint32_t> readColors(sorvo::RenderTexture* texture, uint32_t width, uint32_t height);
    // Begins the list; the next execute() ends, runs and waits for it.
    void begin() { worker->begin(); }
    void execute() {
        worker->end();
        worker->execute();
        worker->wait();
    }

    std::vector<uint8_t> rdram;
    std::unique_ptr<FixtureRenderWorker> worker;
    std::unique_ptr<RenderTargetManager> targets;
    std::unique_ptr<SlotTextureCache> textureCache;
    std::unique_ptr<FramebufferManager> manager;
    FramebufferChangePool changePool;
};

} // namespace Vesk::test
