#pragma once

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "metal_standin/mtl_pipelines.h"

// Command queues, command buffers, pass descriptors and the three encoder
// kinds. Every call an encoder or a command buffer receives is recorded; the
// stand-in's validation reports what Metal would refuse (see
// metal_standin::misuses).
namespace MTL {

class CommandQueue;
class CommandBuffer;
class ResidencySet;

// A plain copy of one attachment's settings. The defaults are: load and store "don't care", an
// opaque black clear colour (0, 0, 0, 1), a clear depth of 1.0 and a clear stencil of 0.
struct RenderPassAttachmentSettings {
    const Texture* texture = nullptr;
    LoadAction loadAction = LoadActionDontCare;
    StoreAction storeAction = StoreActionDontCare;
    const Texture* resolveTexture = nullptr;
    ClearColor clearColor = ClearColor::Make(0.0, 0.0, 0.0, 1.0);
    double clearDepth = 1.0;
    uint32_t clearStencil = 0;
};

// The setters only assign into the public settings. The texture pointers are stored as given and
// are not retained, so a texture must outlive any pass made from this descriptor.
class RenderPassAttachmentDescriptor {
public:
    void setTexture(const Texture* value) { settings.texture = value; }
    void setLoadAction(LoadAction value) { settings.loadAction = value; }
    void setStoreAction(StoreAction value) { settings.storeAction = value; }
    void setResolveTexture(const Texture* value) { settings.resolveTexture = value; }
    RenderPassAttachmentSettings settings;
};

class RenderPassColorAttachmentDescriptor : public RenderPassAttachmentDescriptor {
public:
    void setClearColor(ClearColor value) { settings.clearColor = value; }
};

class RenderPassColorAttachmentDescriptorArray {
public:
    // Uses at(), so an index of MaxColorAttachments or more throws std::out_of_range instead of
    // reaching past the array.
    RenderPassColorAttachmentDescriptor* object(NS::UInteger index) { return &attachments.at(index); }
    std::array<RenderPassColorAttachmentDescriptor, MaxColorAttachments> attachments;
};

class RenderPassDepthAttachmentDescriptor : public RenderPassAttachmentDescriptor {
public:
    void setClearDepth(double value) { settings.clearDepth = value; }
};

class RenderPassStencilAttachmentDescriptor : public RenderPassAttachmentDescriptor {
public:
    void setClearStencil(uint32_t value) { settings.clearStencil = value; }
};

// The value a RenderCommandEncoder keeps for its whole life. Sample positions are copied too, not
// pointed to.
struct RenderPassSettings {
    std::array<RenderPassAttachmentSettings, MaxColorAttachments> colorAttachments;
    RenderPassAttachmentSettings depthAttachment;
    RenderPassAttachmentSettings stencilAttachment;
    std::vector<SamplePosition> samplePositions;
};

class RenderPassDescriptor : public NS::Referencing<RenderPassDescriptor> {
public:
    // Autoreleased.
    static RenderPassDescriptor* renderPassDescriptor();
    RenderPassColorAttachmentDescriptorArray* colorAttachments() { return &colorArray; }
    RenderPassDepthAttachmentDescriptor* depthAttachment() { return &depth; }
    RenderPassStencilAttachmentDescriptor* stencilAttachment() { return &stencil; }
    void setSamplePositions(const SamplePosition* positions, NS::UInteger count);

    // Gathers the colour, depth and stencil settings and the sample positions into one value,
    // which the render encoder then holds as a const copy.
    RenderPassSettings snapshot() const;

private:
    RenderPassDescriptor() = default;
    RenderPassColorAttachmentDescriptorArray colorArray;
    RenderPassDepthAttachmentDescriptor depth;
    RenderPassStencilAttachmentDescriptor stencil;
    std::vector<SamplePosition> samplePositions;
};

struct BlitPassSampleBufferSettings {
    const CounterSampleBuffer* sampleBuffer = nullptr;
    // Both sample indices default to the largest NS::UInteger.
    NS::UInteger startOfEncoderSampleIndex = ~NS::UInteger(0);
    NS::UInteger endOfEncoderSampleIndex = ~NS::UInteger(0);
};

class BlitPassSampleBufferAttachmentDescriptor {
public:
    void setSampleBuffer(const CounterSampleBuffer* value) { settings.sampleBuffer = value; }
    void setStartOfEncoderSampleIndex(NS::UInteger value) { settings.startOfEncoderSampleIndex = value; }
    void setEndOfEncoderSampleIndex(NS::UInteger value) { settings.endOfEncoderSampleIndex = value; }
    BlitPassSampleBufferSettings settings;
};

class BlitPassSampleBufferAttachmentDescriptorArray {
public:
    // There is a fixed slot count of four; an index of 4 or more throws std::out_of_range.
    BlitPassSampleBufferAttachmentDescriptor* object(NS::UInteger index) { return &attachments.at(index); }
    std::array<BlitPassSampleBufferAttachmentDescriptor, 4> attachments;
};

class BlitPassDescriptor : public NS::Referencing<BlitPassDescriptor> {
public:
    static BlitPassDescriptor* alloc();
    // No setup happens here; the attachments keep their defaults from construction.
    BlitPassDescriptor* init() { return this; }
    // Autoreleased.
    static BlitPassDescriptor* blitPassDescriptor();
    BlitPassSampleBufferAttachmentDescriptorArray* sampleBufferAttachments() { return &sampleArray; }

    // Copies all four attachment settings by value for the blit encoder.
    std::array<BlitPassSampleBufferSettings, 4> snapshot() const;

private:
    BlitPassDescriptor() = default;
    BlitPassSampleBufferAttachmentDescriptorArray sampleArray;
};

enum class EncoderKind { Render, Compute, Blit };

// Holds the state that all three encoder kinds share: a label, the ended flag, debug-group nesting
// and a call log. Its mutex guards these against calls from more than one thread.
class CommandEncoder : public NS::Referencing<CommandEncoder> {
public:
    void setLabel(const NS::String* label);
    void endEncoding();
    void pushDebugGroup(const NS::String* name);
    void popDebugGroup();

    EncoderKind kind() const { return encoderKind; }
    std::string labelText() const;
    bool isEnded() const;
    metal_standin::Recorder& recorder() { return calls; }

protected:
    // The constructor is protected, so only the three encoder subclasses can create one, through
    // Referencing's forwarding constructor.
    CommandEncoder(CommandBuffer* commandBuffer, EncoderKind kind);
    // Records the call; a call after endEncoding is a misuse.
    void record(metal_standin::Call call);
    // The command buffer that made this encoder; the pointer is stored as is.
    CommandBuffer* owner = nullptr;

private:
    EncoderKind encoderKind;
    // The mutex is mutable so that const members can lock it.
    mutable std::mutex mutex;
    std::string label;
    bool ended = false;
    int debugGroupDepth = 0;
    metal_standin::Recorder calls;
};

// Referencing gives typed retain and autorelease, and forwards the constructor arguments to
// CommandEncoder.
class RenderCommandEncoder : public NS::Referencing<RenderCommandEncoder, CommandEncoder> {
public:
    void setRenderPipelineState(const RenderPipelineState* state);
    void setDepthStencilState(const DepthStencilState* state);
    void setStencilReferenceValue(uint32_t value);
    void setCullMode(CullMode mode);
    void setFrontFacingWinding(Winding winding);
    void setDepthClipMode(DepthClipMode mode);
    void setTriangleFillMode(TriangleFillMode mode);
    void setDepthBias(float depthBias, float slopeScale, float clamp);
    void setViewport(Viewport viewport);
    void setViewports(const Viewport* viewports, NS::UInteger count);
    void setScissorRect(ScissorRect rect);
    void setScissorRects(const ScissorRect* rects, NS::UInteger count);
    void setVertexBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index);
    void setFragmentBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index);
    void setVertexBytes(const void* bytes, NS::UInteger length, NS::UInteger index);
    void setFragmentBytes(const void* bytes, NS::UInteger length, NS::UInteger index);
    void drawPrimitives(PrimitiveType type, NS::UInteger vertexStart, NS::UInteger vertexCount,
                        NS::UInteger instanceCount, NS::UInteger baseInstance);
    void drawIndexedPrimitives(PrimitiveType type, NS::UInteger indexCount, IndexType indexType,
                               const Buffer* indexBuffer, NS::UInteger indexBufferOffset, NS::UInteger instanceCount,
                               NS::Integer baseVertex, NS::UInteger baseInstance);
    void useResource(const Resource* resource, ResourceUsage usage, RenderStages stages);
    void waitForFence(const Fence* fence, RenderStages stages);
    void updateFence(const Fence* fence, RenderStages stages);
    void sampleCountersInBuffer(const CounterSampleBuffer* buffer, NS::UInteger sampleIndex, bool barrier);

    RenderCommandEncoder(CommandBuffer* commandBuffer, const RenderPassSettings& pass);
    // A const copy of the pass taken at creation; the draw checks compare the pipeline against
    // these attachments.
    const RenderPassSettings pass;

private:
    // A draw needs a pipeline, and one made for the pass's attachments.
    void checkDraw(const char* call);
    // Stays null until setRenderPipelineState is called, so checkDraw can tell that no pipeline
    // was set.
    const RenderPipelineState* pipeline = nullptr;
};

class ComputeCommandEncoder : public NS::Referencing<ComputeCommandEncoder, CommandEncoder> {
public:
    void setComputePipelineState(const ComputePipelineState* state);
    void setBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index);
    void setBytes(const void* bytes, NS::UInteger length, NS::UInteger index);
    void setTexture(const Texture* texture, NS::UInteger index);
    void dispatchThreadgroups(Size threadgroupsPerGrid, Size threadsPerThreadgroup);
    void useResource(const Resource* resource, ResourceUsage usage);
    void waitForFence(const Fence* fence);
    void updateFence(const Fence* fence);
    void sampleCountersInBuffer(const CounterSampleBuffer* buffer, NS::UInteger sampleIndex, bool barrier);

    ComputeCommandEncoder(CommandBuffer* commandBuffer, DispatchType dispatchType);
    // Fixed when the command buffer makes the encoder, and cannot change afterwards.
    const DispatchType dispatchType;

private:
    // Stays null until setComputePipelineState is called.
    const ComputePipelineState* pipeline = nullptr;
    // By texture index, for the usage the pipeline's kernel needs of them.
    std::map<NS::UInteger, const Texture*> textures;
};

class BlitCommandEncoder : public NS::Referencing<BlitCommandEncoder, CommandEncoder> {
public:
    void copyFromBuffer(const Buffer* source, NS::UInteger sourceOffset, const Buffer* destination,
                        NS::UInteger destinationOffset, NS::UInteger size);
    void copyFromBuffer(const Buffer* source, NS::UInteger sourceOffset, NS::UInteger sourceBytesPerRow,
                        NS::UInteger sourceBytesPerImage, Size sourceSize, const Texture* destination,
                        NS::UInteger destinationSlice, NS::UInteger destinationLevel, Origin destinationOrigin);
    void copyFromTexture(const Texture* source, NS::UInteger sourceSlice, NS::UInteger sourceLevel, Origin sourceOrigin,
                         Size sourceSize, const Texture* destination, NS::UInteger destinationSlice,
                         NS::UInteger destinationLevel, Origin destinationOrigin);
    void copyFromTexture(const Texture* source, const Texture* destination);
    void fillBuffer(const Buffer* buffer, NS::Range range, uint8_t value);
    void waitForFence(const Fence* fence);
    void updateFence(const Fence* fence);
    void sampleCountersInBuffer(const CounterSampleBuffer* buffer, NS::UInteger sampleIndex, bool barrier);

    BlitCommandEncoder(CommandBuffer* commandBuffer, const std::array<BlitPassSampleBufferSettings, 4>& pass);
    // The four sample-buffer settings, copied from the blit pass descriptor when the encoder was
    // made.
    const std::array<BlitPassSampleBufferSettings, 4> pass;
};

using CommandBufferHandler = std::function<void(CommandBuffer*)>;

class CommandBuffer : public NS::Referencing<CommandBuffer> {
public:
    void setLabel(const NS::String* label);
    void enqueue();
    void commit();
    CommandBufferStatus status() const;
    void addScheduledHandler(const CommandBufferHandler& handler);
    void addCompletedHandler(const CommandBufferHandler& handler);
    void encodeWait(const Event* event, uint64_t value);
    void encodeSignalEvent(const Event* event, uint64_t value);
    // Autoreleased encoders; the previous encoder must have ended.
    RenderCommandEncoder* renderCommandEncoder(const RenderPassDescriptor* descriptor);
    ComputeCommandEncoder* computeCommandEncoder(DispatchType dispatchType);
    BlitCommandEncoder* blitCommandEncoder(const BlitPassDescriptor* descriptor);
    CommandQueue* commandQueue() const { return queue; }

    // Whether the buffer retains its references is fixed at construction and kept in the const
    // field below.
    CommandBuffer(CommandQueue* queue, bool retainedReferences);
    ~CommandBuffer() override;
    std::string labelText() const;
    const bool retainedReferences;
    // The encoders made on it, in order (retained).
    std::vector<CommandEncoder*> encoders() const;
    metal_standin::Recorder& recorder() { return calls; }

    // Used by the stand-in GPU.
    uint64_t enqueueNumber() const;
    // Each pair is an event and the value recorded for it by encodeWait; the result is a copy.
    std::vector<std::pair<const Event*, uint64_t>> waits() const;
    void runScheduled();
    // Takes counter samples from gpuTime on; returns the clock after them.
    uint64_t complete(uint64_t gpuTime);
    // This is public and const, so encoders and the GPU can check the buffer's status before they
    // change it.
    void checkNotCommitted(const char* call) const;

private:
    mutable std::mutex mutex;
    CommandQueue* queue = nullptr;
    std::string label;
    // The status starts at NotEnqueued and is read through status().
    CommandBufferStatus state = CommandBufferStatusNotEnqueued;
    uint64_t enqueueSequence = 0;
    std::vector<CommandEncoder*> encoderList;
    std::vector<CommandBufferHandler> scheduledHandlers;
    std::vector<CommandBufferHandler> completedHandlers;
    // The waits and signals are kept separately, each as an event paired with its value, in the
    // order they were encoded.
    std::vector<std::pair<const Event*, uint64_t>> eventWaits;
    std::vector<std::pair<const Event*, uint64_t>> eventSignals;
    metal_standin::Recorder calls;
};

// Makes command buffers for one device and numbers them for ordering. It also keeps the residency
// sets attached through addResidencySet.
class CommandQueue : public NS::Referencing<CommandQueue> {
public:
    // Autoreleased.
    CommandBuffer* commandBufferWithUnretainedReferences();
    CommandBuffer* commandBuffer();
    void addResidencySet(const ResidencySet* residencySet);
    void setLabel(const NS::String* label);
    Device* device() const { return owner; }

    explicit CommandQueue(Device* device);
    // Returns a copy of the attached residency sets.
    std::vector<const ResidencySet*> residencySets() const;
    // Enqueue numbers order the queue's command buffers: a buffer runs only
    // once every buffer enqueued before it has completed.
    uint64_t nextEnqueueNumber();
    // For example, if numbers 3 and 5 are outstanding, buffer 5 waits. When finished(3) is called,
    // the lowest outstanding number becomes 5, and buffer 5 can run.
    void finished(uint64_t enqueueNumber);
    // The lowest enqueue number not yet completed (0 when none is out).
    uint64_t firstOutstanding() const;

private:
    Device* owner = nullptr;
    mutable std::mutex mutex;
    std::vector<const ResidencySet*> attachedSets;
    uint64_t enqueueCounter = 0;
    // A std::set keeps its numbers in ascending order, so the lowest outstanding number is always
    // its first element. A number that is already present is not stored twice.
    std::set<uint64_t> outstanding;
};

} // namespace MTL
