/*
 * Test fixture code for framebuffer tests on a device. SlotTextureCache serves textures that a
 * test registers under hashes. SetUp builds a zeroed RDRAM, a render worker over the fixture's
 * list and queue, a render target manager, that cache and a framebuffer manager that holds
 * pointers to the previous two. loadTarget records the sizing, clearing and drawing of a
 * framebuffer's RDRAM pixels into its colour target and runs the work before returning. readColors
 * reads a texture's texels back as packed 32-bit values.
 */
#include "framebuffers_on_device.h"

#include <cstring>

namespace Vesk::test {

using namespace sorvo;

// The new slot's index is the count of entries before the push, so entries, dimensions and
// textures stay the same length and share that index. The textures vector keeps ownership, so the
// raw pointer stored in the entry lives as long as the cache. The tmem flag only picks which
// pointer field of the entry is set.
uint32_t SlotTextureCache::add(uint64_t hash, std::unique_ptr<RenderTexture> texture, bool tmem) {
    const uint32_t index = uint32_t(entries.size());
    TextureCacheEntry entry;
    (tmem ? entry.tmem : entry.texture) = texture.get();
    entries.push_back(entry);
    dimensions.push_back({0.0f, 0.0f, 1.0f});
    textures.push_back(std::move(texture));
    // A repeated hash points its slot at the newest index, and the older entry stays in the
    // vectors.
    slots[hash] = index;
    version++;
    return index;
}

// Every entry is reported at version 1 with no replacement and no free slots, and the table's
// version is the number of add calls made so far.
void SlotTextureCache::copyTable(TextureCacheTable& table) {
    table.versions.assign(entries.size(), 1);
    table.version = version;
    table.textures = entries;
    table.replacements.assign(entries.size(), nullptr);
    table.freeSlots.clear();
    table.replacementsEnabled = false;
}

// The frame argument is ignored, so lookups depend only on the hash.
bool SlotTextureCache::useTexture(uint64_t hash, uint64_t, uint32_t& textureIndex) {
    auto it = slots.find(hash);
    if (it == slots.end()) return false;
    textureIndex = it->second;
    return true;
}

bool SlotTextureCache::useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex, interop::float2& textureScale,
                                  interop::float3& textureDimensions, bool& hasReplacement, bool& hasMipmaps,
                                  bool& shiftHalf) {
    if (!useTexture(hash, frame, textureIndex)) return false;
    textureScale = {1.0f, 1.0f};
    // The index is in range because slots only holds indices returned by add, which pushes a
    // dimensions entry each time.
    textureDimensions = dimensions[textureIndex];
    hasReplacement = false;
    hasMipmaps = false;
    shiftHalf = false;
    return true;
}

TextureCacheEntry SlotTextureCache::textureEntry(uint32_t index) {
    // An index past the end yields a default-constructed entry instead of failing.
    return index < entries.size() ? entries[index] : TextureCacheEntry();
}

// The manager is built last because it takes the library, target manager and cache by pointer.
// RDRAM is 2u << 20 = 2,097,152 zero bytes.
void FramebuffersOnDevice::SetUp() {
    ProgramsOnDevice::SetUp();
    rdram.assign(RDRAMSize, 0);
    worker = std::make_unique<FixtureRenderWorker>(*this);
    targets = std::make_unique<RenderTargetManager>();
    textureCache = std::make_unique<SlotTextureCache>();
    manager = std::make_unique<FramebufferManager>(library.get(), targets.get(), textureCache.get());
}

// Teardown runs in reverse dependency order. The manager goes first since it points at the targets
// and the cache, and the base fixture goes last since the worker uses its device, queue and fence.
void FramebuffersOnDevice::TearDown() {
    manager.reset();
    changePool = FramebufferChangePool();
    targets.reset();
    textureCache.reset();
    worker.reset();
    ProgramsOnDevice::TearDown();
}

// The target is looked up by start address, width, siz and colour type. It is grown to the scaled
// size, cleared, and given every RDRAM row from 0 to height as one change, then resolved. All of
// this is recorded between begin and execute, so it has finished on the device when the function
// returns.
RenderTarget* FramebuffersOnDevice::loadTarget(FramebufferManager& owner, Framebuffer* fb, hlsl::float2 scale) {
    RenderTarget* target = owner.renderTargets->get(
        RenderTargetKey(fb->addressStart, fb->width, fb->siz, Framebuffer::Type::Color), false);
    uint32_t w = 0, h = 0, m = 0;
    RenderTarget::computeScaledSize(fb->width, fb->height, scale, w, h, m);
    begin();
    target->resize(worker.get(), w, h);
    target->resolutionScale = scale;
    target->clearColorTarget(worker.get());
    const FramebufferChange* change = fb->readChangeFromBytes(worker.get(), changePool, Framebuffer::Type::Color,
                                                              fb->fmt, RDRAMBytes::of(view()), 0, fb->height, *library);
    // EXPECT_NE does not stop the test, so a null change is still passed on to copyFromChanges.
    EXPECT_NE(change, nullptr);
    target->copyFromChanges(worker.get(), change, fb->width, fb->height, 0, *library);
    target->resolveTarget(worker.get(), *library);
    execute();
    fb->lastWriteType = Framebuffer::Type::Color;
    return target;
}

// Each group of four RGBA8 bytes is copied into one uint32_t in host byte order. On a
// little-endian host, an opaque black texel reads as 0xFF000000.
std::vector<uint32_t> FramebuffersOnDevice::readColors(RenderTexture* texture, uint32_t width, uint32_t height) {
    const std::vector<uint8_t> bytes = readTexture(texture, RenderFormat::R8G8B8A8_UNORM, width, height);
    std::vector<uint32_t> colors(size_t(width) * height);
    std::memcpy(colors.data(), bytes.data(), colors.size() * 4);
    return colors;
}

} // namespace Vesk::test
