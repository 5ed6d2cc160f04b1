/*
 * Turns the backend's recorded Metal activity into values the tests can compare. A session clears
 * the per-GPU counts of command buffers already taken, configures the system and records how many
 * objects are alive. At its end it checks that the live count is back to that number and reports
 * each recorded misuse as a failure. takeCommitted hands out only the command buffers committed
 * since the last call for that GPU, and describeWork flattens their encoders into short phrases.
 * The remaining helpers read descriptor-set argument slots back out of the argument buffer, and
 * cache library blobs for the shaders made from them.
 */
#include "metal_probes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>

#include "metal_descriptors.h"
#include "metal_device.h"
#include "metal_resources.h"

namespace sorvo::test {

namespace {

// How many committed command buffers of each GPU were described already;
// forgotten when a session begins (the GPUs' histories start anew).
std::map<const MTL::Device*, size_t> takenCommandBuffers;

} // namespace

void StandinSession::begin(const metal_standin::SystemProfile& profile) {
    // The counts must be cleared before the system is replaced, or a new GPU's shorter history
    // would be sliced from an old offset.
    takenCommandBuffers.clear();
    metal_standin::setSystem(profile);
    metal_standin::clearFailures();
    metal_standin::clearMisuses();
    // Taken after setup, so objects that setSystem itself creates are part of the baseline rather
    // than reported as leaks.
    baseline = metal_standin::liveObjects();
}

void StandinSession::end() {
    // Devices are visited by index until systemDevice returns null. Holding is switched off and
    // history cleared on each before the live count is compared.
    for (size_t i = 0; metal_standin::systemDevice(i) != nullptr; i++) {
        metal_standin::systemDevice(i)->gpu().holdCompletions(false);
        metal_standin::systemDevice(i)->gpu().clearHistory();
    }
    // Compares against the count taken in begin, so only objects created during the test and still
    // alive fail this check.
    EXPECT_EQ(metal_standin::liveObjects(), baseline) << "stand-in objects left alive";
    const std::vector<std::string> misuses = metal_standin::misuses();
    for (const std::string& misuse : misuses) {
        ADD_FAILURE() << "Metal misuse: " << misuse;
    }
    metal_standin::clearMisuses();
    metal_standin::clearFailures();
    EXPECT_EQ(metal_standin::openRegistryObjects(), 0);
}

// Assumes the device was made by the Metal backend; the static_cast is unchecked.
MTL::Device* metalGpu(const RenderDevice* device) { return static_cast<const MetalDevice*>(device)->mtl; }

std::vector<MTL::CommandBuffer*> takeCommitted(const RenderDevice* device) {
    MTL::Device* gpu = metalGpu(device);
    std::vector<MTL::CommandBuffer*> all = gpu->gpu().committed();
    // A GPU seen for the first time starts at 0, so its first call returns every committed buffer.
    size_t& first = takenCommandBuffers[gpu];
    std::vector<MTL::CommandBuffer*> fresh(all.begin() + long(first), all.end());
    // For example, 3 committed on the first call returns all 3 and stores 3; with 5 committed next
    // time, only the last 2 are returned.
    first = all.size();
    return fresh;
}

namespace {

// Every action other than clear, including don't-care, is reported as "load".
const char* loadWord(MTL::LoadAction action) { return action == MTL::LoadActionClear ? "clear" : "load"; }

// For example, colour attachments 0 (cleared) and 2 (loaded) plus a cleared depth give "pass
// c0=clear c2=load d=clear". Slots without a texture are skipped, so the indices keep gaps.
std::string passWords(const MTL::RenderPassSettings& pass) {
    std::string words = "pass";
    for (size_t i = 0; i < pass.colorAttachments.size(); i++) {
        if (pass.colorAttachments[i].texture != nullptr) {
            words += " c" + std::to_string(i) + "=" + loadWord(pass.colorAttachments[i].loadAction);
        }
    }
    if (pass.depthAttachment.texture != nullptr) {
        words += std::string(" d=") + loadWord(pass.depthAttachment.loadAction);
    }
    if (pass.stencilAttachment.texture != nullptr) {
        words += std::string(" s=") + loadWord(pass.stencilAttachment.loadAction);
    }
    return words;
}

// The call's byte payload holds the debug group's label text.
std::string groupName(const metal_standin::Call& call) { return std::string(call.bytes.begin(), call.bytes.end()); }

void describeEncoder(MTL::CommandEncoder* encoder, std::vector<std::string>& words) {
    const std::vector<metal_standin::Call> calls = encoder->recorder().calls();
    // Resolve encoders are recognised only by this exact label.
    const bool resolve = encoder->labelText() == "Resolve Texture Encoder";
    if (encoder->kind() == MTL::EncoderKind::Render) {
        words.push_back(resolve ? "resolve" : passWords(static_cast<MTL::RenderCommandEncoder*>(encoder)->pass));
    }
    if (encoder->kind() == MTL::EncoderKind::Blit) {
        // Only the first sample-buffer slot is checked. A blit encoder that has one is described
        // as a single timestamp, and its calls are not walked.
        const MTL::BlitPassSampleBufferSettings& sample = static_cast<MTL::BlitCommandEncoder*>(encoder)->pass[0];
        if (sample.sampleBuffer != nullptr) {
            words.push_back("timestamp " + std::to_string(sample.startOfEncoderSampleIndex));
            return;
        }
    }
    std::string clearGroup;
    std::vector<uint8_t> resolveParameters;
    for (const metal_standin::Call& call : calls) {
        // Draws inside a ColorClear or DepthClear group are reported as clears. Any other pushed
        // group leaves the current state unchanged.
        if (call.name == "pushDebugGroup" && (groupName(call) == "ColorClear" || groupName(call) == "DepthClear")) {
            clearGroup = groupName(call) == "ColorClear" ? "colour" : "depth";
        } else if (call.name == "popDebugGroup") {
            // Any pop ends the clear group, whichever group was pushed.
            clearGroup.clear();
        } else if (call.name == "drawPrimitives") {
            // Clear rectangles are counted at six vertices each, so a 12-vertex clear draw reads
            // "clear colour 2 rects".
            words.push_back(clearGroup.empty()
                                ? "draw " + std::to_string(call.values[2])
                                : "clear " + clearGroup + " " + std::to_string(call.values[2] / 6) + " rects");
        } else if (call.name == "drawIndexedPrimitives") {
            words.push_back("draw indexed " + std::to_string(call.values[1]));
        } else if (call.name == "setBytes") {
            // Only the latest setBytes payload is kept; it is read by the next dispatch.
            resolveParameters = call.bytes;
        } else if (call.name == "dispatchThreadgroups") {
            // In a resolve encoder, a 24-byte parameter block carries two 32-bit values at byte
            // 16, which are printed as width x height. Any other dispatch prints its three
            // threadgroup counts.
            if (resolve && resolveParameters.size() == 24) {
                uint32_t size[2];
                memcpy(size, resolveParameters.data() + 16, sizeof(size));
                words.push_back("resolve region " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
            } else {
                words.push_back("dispatch " + std::to_string(call.values[0]) + "," + std::to_string(call.values[1]) +
                                "," + std::to_string(call.values[2]));
            }
        } else if (call.name == "copyFromBuffer") {
            words.push_back("copy buffer " + std::to_string(call.values[2]));
        } else if (call.name == "copyFromBufferToTexture") {
            words.push_back("copy buffer to texture " + std::to_string(call.values[3]) + "x" +
                            std::to_string(call.values[4]));
        } else if (call.name == "copyFromTexture") {
            words.push_back("copy texture");
        } else if (call.name == "copyFromTextureRegion") {
            words.push_back("copy texture region " + std::to_string(call.values[5]) + "x" +
                            std::to_string(call.values[6]));
        } else if (call.name == "sampleCountersInBuffer") {
            words.push_back("timestamp " + std::to_string(call.values[0]));
        }
    }
}

} // namespace

// Phrases follow the order of the command buffers and then of the encoders within each one.
std::vector<std::string> describeWork(const std::vector<MTL::CommandBuffer*>& commandBuffers) {
    std::vector<std::string> words;
    for (MTL::CommandBuffer* commandBuffer : commandBuffers) {
        for (MTL::CommandEncoder* encoder : commandBuffer->encoders()) {
            describeEncoder(encoder, words);
        }
    }
    return words;
}

uint64_t argumentSlot(const RenderDescriptorSet* set, uint32_t argumentIndex) {
    const auto* metalSet = static_cast<const MetalDescriptorSet*>(set);
    uint64_t value = 0;
    // Slots are 8 bytes wide, starting at the set's offset. Index 3 with offset 256 reads bytes
    // 280 to 287. memcpy avoids an unaligned typed read.
    memcpy(&value,
           static_cast<const uint8_t*>(metalSet->argumentBuffer->contents()) + metalSet->argumentOffset +
               8 * size_t(argumentIndex),
           sizeof(value));
    return value;
}

bool descriptorRefersTo(const RenderDescriptorSet* set, uint32_t descriptorIndex, const DescriptorTarget& target) {
    const auto* metalSet = static_cast<const MetalDescriptorSet*>(set);
    // at() throws for an index past the set's entries.
    const MetalDescriptorSet::Entry& entry = metalSet->entries.at(descriptorIndex);
    const uint64_t slot = argumentSlot(set, metalSet->setLayout->argumentIndex(descriptorIndex));
    // The first non-null field of the target decides what is checked: sampler, then formatted
    // view, texture view, texture, buffer. A sampler is compared by slot alone, because the
    // entry's resource is not checked for samplers.
    if (target.sampler != nullptr) {
        return slot == static_cast<const MetalSampler*>(target.sampler)->state->gpuResourceID()._impl;
    }
    const MTL::Texture* texture = nullptr;
    if (target.formattedView != nullptr) {
        texture = static_cast<const MetalBufferFormattedView*>(target.formattedView)->texture;
    } else if (target.textureView != nullptr) {
        texture = static_cast<const MetalTextureView*>(target.textureView)->mtl;
    } else if (target.texture != nullptr) {
        texture = static_cast<const ExtendedRenderTexture*>(target.texture)->getTexture();
    }
    if (texture != nullptr) {
        // Textures must match both the entry's resource and the slot, which holds the texture's
        // GPU resource ID.
        return entry.resource == texture && slot == texture->gpuResourceID()._impl;
    }
    if (target.buffer != nullptr) {
        const MTL::Buffer* buffer = static_cast<const MetalBuffer*>(target.buffer)->mtl;
        // Buffer slots hold the buffer's GPU address plus the target's offset.
        return entry.resource == buffer && slot == buffer->gpuAddress() + target.bufferOffset;
    }
    // A target with nothing set expects an empty entry.
    return entry.resource == nullptr;
}

std::unique_ptr<RenderShader> makeStandinShader(RenderDevice* device, MTL::FunctionType type, const char* name) {
    // Blobs must outlive their shaders' libraries, as the program's constant
    // data does for the real ones.
    static std::mutex mutex;
    // Keyed by function type and name. Map nodes never move, and a blob is never changed after it
    // is filled, so the pointers handed to createShader stay valid.
    static std::map<std::pair<int, std::string>, std::vector<uint8_t>> blobs;
    std::lock_guard lock(mutex);
    std::vector<uint8_t>& blob = blobs[{int(type), name}];
    // An empty blob means this key has not been built yet.
    if (blob.empty()) {
        blob = metal_standin::libraryBlob({{type, name}});
    }
    return device->createShader(blob.data(), blob.size(), name, RenderShaderFormat::METAL);
}

} // namespace sorvo::test
