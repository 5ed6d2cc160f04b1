/*
 * Tracks the framebuffers the game draws to, one per start address, and carries CPU writes to
 * their RAM into the GPU targets. getFramebuffer creates or resizes entries. checkRAM compares RAM
 * hashes to find the framebuffers the CPU changed, and uploadRAM turns each into either a discard
 * or a WriteChanges operation carrying a pooled change. Operations apply in two steps,
 * setupOperations then recordOperations, which performOperations runs back to back. resetTracking,
 * hashTracking and storeRAM walk all entries to restart height tracking, record hashes and
 * snapshot RAM per pair.
 */
#include "vesk_framebuffers/vesk_framebuffer_manager.h"

#include <xxhash.h>

#include <algorithm>

#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

namespace {

// uploadRAM takes depth changes for a framebuffer whose fmt equals this value.
constexpr uint8_t DepthFormat = 5;

// End of `bytes` bytes from `address`, kept within 32 bits.
uint32_t rangeEnd(uint32_t address, uint64_t bytes) {
    // Example: address 0xFFFFFF00 with 0x200 bytes would pass 2^32, so the end is clamped to
    // UINT32_MAX.
    return uint32_t(std::min<uint64_t>(uint64_t(address) + bytes, UINT32_MAX));
}

} // namespace

FramebufferManager::FramebufferManager(const ShaderLibrary* library, RenderTargetManager* renderTargets,
                                       TextureCacheServices* textureCache)
    : library(library), renderTargets(renderTargets), textureCache(textureCache) {}

// Tile copies and framebuffers hold textures the descriptor sets point at.
FramebufferManager::~FramebufferManager() {
    reinterpretSets.clear();
    tileCopies.clear();
    framebuffers.clear();
}

Framebuffer* FramebufferManager::getFramebuffer(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    // operator[] makes a default entry for a new address, so this always returns a framebuffer.
    Framebuffer& fb = framebuffers[address];
    fb.widthChanged = width != fb.width;
    fb.sizChanged = siz != fb.siz;
    // With width and siz unchanged the height only grows: maxHeight 240 and a request for 200 give
    // 240. A change to either one resets readHeight and takes the requested height as is.
    if (!fb.widthChanged && !fb.sizChanged) {
        height = std::max(height, fb.maxHeight);
    } else {
        fb.readHeight = 0;
    }
    fb.maxHeight = height;
    fb.addressStart = address;
    fb.siz = siz;
    fb.width = width;
    fb.height = height;
    fb.addressEnd = rangeEnd(address, uint64_t(height) * fb.imageRowBytes(width));
    return &fb;
}

FramebufferRecord* FramebufferManager::get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    return getFramebuffer(address, siz, width, height);
}

Framebuffer* FramebufferManager::findFramebuffer(uint32_t address) {
    auto it = framebuffers.find(address);
    return it != framebuffers.end() ? &it->second : nullptr;
}

FramebufferRecord* FramebufferManager::find(uint32_t address) { return findFramebuffer(address); }

// Among overlapping framebuffers the latest write wins; on equal timestamps the one met later in
// iteration replaces the earlier.
FramebufferRecord* FramebufferManager::findMostRecentContaining(uint32_t addressStart, uint32_t addressEnd) {
    Framebuffer* found = nullptr;
    for (auto& [address, fb] : framebuffers) {
        if (fb.overlaps(addressStart, addressEnd) &&
            (found == nullptr || fb.lastWriteTimestamp >= found->lastWriteTimestamp)) {
            found = &fb;
        }
    }
    return found;
}

void FramebufferManager::changeRAM(FramebufferRecord* written, uint32_t begin, uint32_t end) {
    for (auto& [address, fb] : framebuffers) {
        // The writer itself is skipped, and every other framebuffer overlapping [begin, end) is
        // flagged.
        if (&fb != written && fb.overlaps(begin, end)) fb.rdramChanged = true;
    }
}

void FramebufferManager::resetTracking() {
    for (auto& [address, fb] : framebuffers) {
        // maxHeight 0 lets the next getFramebuffer take the requested height, and it makes
        // hashTracking skip entries not requested since.
        fb.maxHeight = 0;
        fb.ditherPatterns = {};
    }
}

void FramebufferManager::hashTracking(const RDRAMView& rdram) {
    for (auto& [address, fb] : framebuffers) {
        // Only entries requested since resetTracking that lie wholly in RDRAM are hashed.
        if (fb.maxHeight != 0 && fb.ramBytes != 0 && rdram.contains(fb.addressStart, fb.ramBytes)) {
            fb.ramHash = XXH3_64bits(rdram.base + fb.addressStart, fb.ramBytes);
        }
    }
}

void FramebufferManager::storeRAM(FramebufferStorage& storage, const RDRAMView& rdram, uint32_t pairIndex) {
    // RDRAM is a whole number of words, so the words around a contained range
    // are inside it too.
    for (auto& [address, fb] : framebuffers) {
        if (fb.ramBytes != 0 && rdram.contains(fb.addressStart, fb.ramBytes)) {
            storage.store(pairIndex, fb.addressStart, rdram.base + fb.addressStart, fb.ramBytes);
        }
    }
}

void FramebufferManager::checkRAM(const RDRAMView& rdram, std::vector<FramebufferRecord*>& changed, bool updateHashes) {
    changed.clear();
    // A framebuffer that covers no bytes has nothing the CPU could change.
    for (auto& [address, fb] : framebuffers) {
        if (fb.ramBytes == 0 || !rdram.contains(fb.addressStart, fb.ramBytes)) continue;
        // With updateHashes false the new hash is not kept, so the same change is reported again
        // on the next check.
        const uint64_t hash = XXH3_64bits(rdram.base + fb.addressStart, fb.ramBytes);
        if (hash != fb.ramHash) {
            changed.push_back(&fb);
            if (updateHashes) fb.ramHash = hash;
        }
    }
}

void FramebufferManager::uploadRAM(RenderWorker* worker, FramebufferRecord* const* records, uint32_t count,
                                   FramebufferChangePool& pool, const RDRAMView& rdram, bool canDiscard,
                                   std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discards) {
    for (uint32_t i = 0; i < count; i++) {
        // Every record this manager hands out is one of its framebuffers.
        Framebuffer& fb = *static_cast<Framebuffer*>(records[i]);
        const auto type = fb.fmt == DepthFormat ? FramebufferChange::Type::Depth : FramebufferChange::Type::Color;
        FramebufferChange* change = pool.use(worker, type, fb.width, fb.height, library->usesHDR);
        const uint32_t changed =
            fb.copyRAMToNativeAndChanges(worker, change, RDRAMBytes::of(rdram), 0, fb.height, fb.fmt, false, *library);
        // The changed count is turned into bytes by shifting left by siz and halving: 100 changed
        // with siz 2 adds 200 bytes. The running total saturates at UINT32_MAX instead of
        // wrapping.
        const uint64_t modified = uint64_t(fb.modifiedBytes) + ((uint64_t(changed) << fb.siz) >> 1);
        fb.modifiedBytes = uint32_t(std::min<uint64_t>(modified, UINT32_MAX));
        // Once a quarter of the framebuffer's bytes have changed, for example 38400 of 153600, it
        // is discarded instead of patched, if canDiscard allows.
        if (canDiscard && fb.modifiedBytes >= fb.ramBytes / 4) {
            discards.push_back(fb.addressStart);
        } else {
            FramebufferOperation op;
            op.type = FramebufferOperation::Type::WriteChanges;
            // The change stays marked used so that writeChanges can fetch it by id.
            op.writeChanges = {fb.addressStart, change->id};
            operations.push_back(op);
        }
    }
}

void FramebufferManager::performDiscards(const std::vector<uint32_t>& discards) {
    // Erasing ends the records handed out for these addresses.
    for (uint32_t address : discards) framebuffers.erase(address);
}

void FramebufferManager::writeChanges(RenderWorker* worker, FramebufferChangePool& pool, const FramebufferOperation& op,
                                      RenderTargetManager& targets) {
    Framebuffer* fb = findFramebuffer(op.writeChanges.address);
    // Skips framebuffers discarded since then or never drawn to, as the target key needs the last
    // write type.
    if (fb == nullptr || fb->lastWriteType == Framebuffer::Type::None) return;
    const FramebufferChange* change = pool.get(op.writeChanges.id);
    RenderTarget* target = targets.get(RenderTargetKey(fb->addressStart, fb->width, fb->siz, fb->lastWriteType), false);
    // Nothing is copied when the change is gone or the target is empty.
    if (change != nullptr && !target->isEmpty()) {
        target->copyFromChanges(worker, change, fb->width, fb->height, 0, *library);
    }
}

void FramebufferManager::setupOperations(RenderWorker* worker, const std::vector<FramebufferOperation>& operations,
                                         hlsl::float2 resolutionScale, RenderTargetManager& targets,
                                         std::set<RenderTarget*>* resizedTargets) {
    // Only reinterpretation and tile-copy creation need work before recording; other types are
    // handled only when recorded.
    for (const FramebufferOperation& op : operations) {
        if (op.type == FramebufferOperation::Type::ReinterpretTile) {
            reinterpretTileSetup(worker, op, targets.usesHDR);
        } else if (op.type == FramebufferOperation::Type::CreateTileCopy) {
            createTileCopySetup(worker, op, resolutionScale, targets, resizedTargets);
        }
    }
}

void FramebufferManager::performOperations(RenderWorker* worker, FramebufferChangePool& pool,
                                           const FramebufferStorage* storage, TextureCacheServices* cache,
                                           const std::vector<FramebufferOperation>& operations,
                                           RenderTargetManager& targets, hlsl::float2 resolutionScale,
                                           uint32_t pairIndex, uint64_t frameIndex,
                                           std::set<RenderTarget*>* resizedTargets) {
    // Setup and recording run in one go here. The frame state renderer instead runs setup for a
    // whole batch before recording, so target resizes are applied first.
    resetOperations();
    setupOperations(worker, operations, resolutionScale, targets, resizedTargets);
    recordOperations(worker, pool, storage, cache, operations, targets, resolutionScale, pairIndex, frameIndex);
}

void FramebufferManager::performOperations(RenderWorker* worker, FramebufferChangePool& pool,
                                           const std::vector<FramebufferOperation>& operations, uint64_t submissionId) {
    // Uses the manager's own targets and texture cache at scale 1, with pair 0, the submission id
    // as frame index, and no resize tracking.
    performOperations(worker, pool, nullptr, textureCache, operations, *renderTargets, {1.0f, 1.0f}, 0, submissionId,
                      nullptr);
}

} // namespace Vesk
