#include <algorithm>
#include <cstring>

#include "metal_standin/mtl_device.h"
#include "metal_standin/standin.h"
#include "validation.h"

namespace MTL {

namespace {

// A null string yields empty text, so labels and debug group names are always plain strings.
std::string textOf(const NS::String* string) { return string != nullptr ? string->utf8String() : ""; }

// Converts to the int64 held in Call::values. Values above INT64_MAX wrap to negative, for example
// ~0 becomes -1. Casting back to NS::UInteger restores ~0, and complete relies on that to spot the
// "no sample" index.
int64_t value(NS::UInteger number) { return int64_t(number); }

} // namespace

// The result is autoreleased, so the caller must hold a pool for it.
RenderPassDescriptor* RenderPassDescriptor::renderPassDescriptor() {
    return (new RenderPassDescriptor())->autorelease();
}

// Replaces any earlier positions with a copy of the given ones; a count of 0 leaves the list
// empty.
void RenderPassDescriptor::setSamplePositions(const SamplePosition* positions, NS::UInteger count) {
    samplePositions.assign(positions, positions + count);
}

// Copies the attachment settings by value, so later changes to the descriptor do not reach an
// encoder already made from it. renderCommandEncoder takes this snapshot when it creates the
// encoder.
RenderPassSettings RenderPassDescriptor::snapshot() const {
    RenderPassSettings settings;
    for (NS::UInteger i = 0; i < MaxColorAttachments; i++) {
        settings.colorAttachments[i] = colorArray.attachments[i].settings;
    }
    settings.depthAttachment = depth.settings;
    settings.stencilAttachment = stencil.settings;
    settings.samplePositions = samplePositions;
    return settings;
}

// Returns a new object carrying the caller's reference; it is not autoreleased.
BlitPassDescriptor* BlitPassDescriptor::alloc() { return new BlitPassDescriptor(); }

// Same as alloc()->init(), then handed to the autorelease pool.
BlitPassDescriptor* BlitPassDescriptor::blitPassDescriptor() { return alloc()->init()->autorelease(); }

// Copies all four sample-buffer attachments. complete reads only element 0 of the copy the blit
// encoder keeps.
std::array<BlitPassSampleBufferSettings, 4> BlitPassDescriptor::snapshot() const {
    std::array<BlitPassSampleBufferSettings, 4> settings;
    for (size_t i = 0; i < settings.size(); i++) {
        settings[i] = sampleArray.attachments[i].settings;
    }
    return settings;
}

// Keeps the command buffer pointer as given; the command buffer holds the reference to the encoder
// through adopt.
CommandEncoder::CommandEncoder(CommandBuffer* commandBuffer, EncoderKind kind)
    : owner(commandBuffer), encoderKind(kind) {}

// The encoder's lock is released before the command buffer is asked about its state, so the two
// mutexes are never held together here. A call on an ended encoder or a committed buffer is
// reported but still logged, so tests see it.
void CommandEncoder::record(metal_standin::Call call) {
    {
        std::lock_guard lock(mutex);
        if (ended) {
            metal_standin::reportMisuse(call.name + " on an encoder that has ended");
        }
    }
    owner->checkNotCommitted(call.name.c_str());
    calls.record(std::move(call));
}

// Labels are stored separately and never appear in the call log.
void CommandEncoder::setLabel(const NS::String* value) {
    std::lock_guard lock(mutex);
    label = textOf(value);
}

std::string CommandEncoder::labelText() const {
    std::lock_guard lock(mutex);
    return label;
}

bool CommandEncoder::isEnded() const {
    std::lock_guard lock(mutex);
    return ended;
}

// The call is logged before ended is set, so this endEncoding is not itself reported, while a
// second endEncoding would be. An unbalanced debug group is reported, but the encoder still ends.
void CommandEncoder::endEncoding() {
    record({"endEncoding", {}, {}, {}, {}});
    std::lock_guard lock(mutex);
    if (debugGroupDepth != 0) {
        metal_standin::reportMisuse("endEncoding with a debug group still pushed");
    }
    ended = true;
}

// The group name travels in the Call's bytes field as UTF-8 without a terminator.
void CommandEncoder::pushDebugGroup(const NS::String* name) {
    const std::string text = textOf(name);
    record({"pushDebugGroup", {}, {}, {}, std::vector<uint8_t>(text.begin(), text.end())});
    std::lock_guard lock(mutex);
    debugGroupDepth++;
}

void CommandEncoder::popDebugGroup() {
    record({"popDebugGroup", {}, {}, {}, {}});
    std::lock_guard lock(mutex);
    // Decrementing first and then resetting to 0 keeps later pairs balanced. For example, a pop at
    // depth 0 gives -1, is reported and resets to 0, and a following push and pop then leave 0
    // with no report.
    if (--debugGroupDepth < 0) {
        metal_standin::reportMisuse("popDebugGroup without a pushed group");
        debugGroupDepth = 0;
    }
}

// The pass is checked once at creation. The copy is kept for the scissor checks and for checking
// pipelines against the pass at draw time.
RenderCommandEncoder::RenderCommandEncoder(CommandBuffer* commandBuffer, const RenderPassSettings& pass)
    : Referencing(commandBuffer, EncoderKind::Render), pass(pass) {
    metal_standin::checkRenderPass(pass);
}

// The state is remembered for checkDraw even when it is null. Passing null makes the next draw
// report a missing pipeline.
void RenderCommandEncoder::setRenderPipelineState(const RenderPipelineState* state) {
    record({"setRenderPipelineState", {state}, {}, {}, {}});
    pipeline = state;
}

void RenderCommandEncoder::setDepthStencilState(const DepthStencilState* state) {
    record({"setDepthStencilState", {state}, {}, {}, {}});
}

void RenderCommandEncoder::setStencilReferenceValue(uint32_t reference) {
    record({"setStencilReferenceValue", {}, {reference}, {}, {}});
}

void RenderCommandEncoder::setCullMode(CullMode mode) { record({"setCullMode", {}, {value(mode)}, {}, {}}); }

void RenderCommandEncoder::setFrontFacingWinding(Winding winding) {
    record({"setFrontFacingWinding", {}, {value(winding)}, {}, {}});
}

void RenderCommandEncoder::setDepthClipMode(DepthClipMode mode) {
    record({"setDepthClipMode", {}, {value(mode)}, {}, {}});
}

void RenderCommandEncoder::setTriangleFillMode(TriangleFillMode mode) {
    record({"setTriangleFillMode", {}, {value(mode)}, {}, {}});
}

// All three floats are widened to double and stored in reals in argument order.
void RenderCommandEncoder::setDepthBias(float depthBias, float slopeScale, float clamp) {
    record({"setDepthBias", {}, {}, {depthBias, slopeScale, clamp}, {}});
}

// Both single forms route through the plural ones, so the log shows setViewports or
// setScissorRects with a count of 1.
void RenderCommandEncoder::setViewport(Viewport viewport) { setViewports(&viewport, 1); }

// values holds only the count; reals holds six doubles per viewport, so two viewports give 12
// reals.
void RenderCommandEncoder::setViewports(const Viewport* viewports, NS::UInteger count) {
    metal_standin::Call call{"setViewports", {}, {value(count)}, {}, {}};
    for (NS::UInteger i = 0; i < count; i++) {
        const Viewport& v = viewports[i];
        call.reals.insert(call.reals.end(), {v.originX, v.originY, v.width, v.height, v.znear, v.zfar});
    }
    record(std::move(call));
}

void RenderCommandEncoder::setScissorRect(ScissorRect rect) { setScissorRects(&rect, 1); }

// Each rect is checked against the pass before logging. values gets the count, then x, y, width
// and height per rect, so 1 + 4n entries: two rects give 9.
void RenderCommandEncoder::setScissorRects(const ScissorRect* rects, NS::UInteger count) {
    metal_standin::Call call{"setScissorRects", {}, {value(count)}, {}, {}};
    for (NS::UInteger i = 0; i < count; i++) {
        const ScissorRect& r = rects[i];
        metal_standin::checkScissorRect(r, pass);
        call.values.insert(call.values.end(), {value(r.x), value(r.y), value(r.width), value(r.height)});
    }
    record(std::move(call));
}

void RenderCommandEncoder::setVertexBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index) {
    // The index is checked before logging; an out-of-range index is reported but the call is still
    // recorded.
    metal_standin::checkBufferIndex("setVertexBuffer", index);
    record({"setVertexBuffer", {buffer}, {value(offset), value(index)}, {}, {}});
}

void RenderCommandEncoder::setFragmentBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index) {
    metal_standin::checkBufferIndex("setFragmentBuffer", index);
    record({"setFragmentBuffer", {buffer}, {value(offset), value(index)}, {}, {}});
}

void RenderCommandEncoder::setVertexBytes(const void* bytes, NS::UInteger length, NS::UInteger index) {
    metal_standin::checkBufferIndex("setVertexBytes", index);
    // The bytes are copied into the log now, so the caller may reuse its memory on return; a
    // length of 0 records no bytes.
    const auto* begin = static_cast<const uint8_t*>(bytes);
    record({"setVertexBytes", {}, {value(length), value(index)}, {}, std::vector<uint8_t>(begin, begin + length)});
}

void RenderCommandEncoder::setFragmentBytes(const void* bytes, NS::UInteger length, NS::UInteger index) {
    metal_standin::checkBufferIndex("setFragmentBytes", index);
    const auto* begin = static_cast<const uint8_t*>(bytes);
    record({"setFragmentBytes", {}, {value(length), value(index)}, {}, std::vector<uint8_t>(begin, begin + length)});
}

// With no pipeline set, the misuse is reported and the attachment comparison is skipped. Otherwise
// the pipeline's settings are compared with this encoder's pass.
void RenderCommandEncoder::checkDraw(const char* call) {
    if (pipeline == nullptr) {
        metal_standin::reportMisuse(std::string(call) + " without a render pipeline state set on the encoder");
        return;
    }
    metal_standin::checkPipelineForPass(call, pipeline->settings, pass);
}

void RenderCommandEncoder::drawPrimitives(PrimitiveType type, NS::UInteger vertexStart, NS::UInteger vertexCount,
                                          NS::UInteger instanceCount, NS::UInteger baseInstance) {
    checkDraw("drawPrimitives");
    record({"drawPrimitives",
            {},
            {value(type), value(vertexStart), value(vertexCount), value(instanceCount), value(baseInstance)},
            {},
            {}});
}

// baseVertex is signed and goes into values unchanged. A null index buffer is reported but still
// logged as a null object.
void RenderCommandEncoder::drawIndexedPrimitives(PrimitiveType type, NS::UInteger indexCount, IndexType indexType,
                                                 const Buffer* indexBuffer, NS::UInteger indexBufferOffset,
                                                 NS::UInteger instanceCount, NS::Integer baseVertex,
                                                 NS::UInteger baseInstance) {
    checkDraw("drawIndexedPrimitives");
    if (indexBuffer == nullptr) {
        metal_standin::reportMisuse("drawIndexedPrimitives without an index buffer");
    }
    record({"drawIndexedPrimitives",
            {indexBuffer},
            {value(type), value(indexCount), value(indexType), value(indexBufferOffset), value(instanceCount),
             baseVertex, value(baseInstance)},
            {},
            {}});
}

// A null resource is reported; the call is still logged with a null object.
void RenderCommandEncoder::useResource(const Resource* resource, ResourceUsage usage, RenderStages stages) {
    if (resource == nullptr) {
        metal_standin::reportMisuse("useResource of no resource");
    }
    record({"useResource", {resource}, {value(usage), value(stages)}, {}, {}});
}

void RenderCommandEncoder::waitForFence(const Fence* fence, RenderStages stages) {
    record({"waitForFence", {fence}, {value(stages)}, {}, {}});
}

void RenderCommandEncoder::updateFence(const Fence* fence, RenderStages stages) {
    record({"updateFence", {fence}, {value(stages)}, {}, {}});
}

// The barrier flag is stored as 1 or 0 after the sample index. complete reads values[0] of each
// such call as the index to write.
void RenderCommandEncoder::sampleCountersInBuffer(const CounterSampleBuffer* buffer, NS::UInteger sampleIndex,
                                                  bool barrier) {
    record({"sampleCountersInBuffer", {buffer}, {value(sampleIndex), barrier ? 1 : 0}, {}, {}});
}

ComputeCommandEncoder::ComputeCommandEncoder(CommandBuffer* commandBuffer, DispatchType dispatchType)
    : Referencing(commandBuffer, EncoderKind::Compute), dispatchType(dispatchType) {}

void ComputeCommandEncoder::setComputePipelineState(const ComputePipelineState* state) {
    record({"setComputePipelineState", {state}, {}, {}, {}});
    pipeline = state;
}

void ComputeCommandEncoder::setBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index) {
    metal_standin::checkBufferIndex("setBuffer", index);
    record({"setBuffer", {buffer}, {value(offset), value(index)}, {}, {}});
}

void ComputeCommandEncoder::setBytes(const void* bytes, NS::UInteger length, NS::UInteger index) {
    metal_standin::checkBufferIndex("setBytes", index);
    const auto* begin = static_cast<const uint8_t*>(bytes);
    record({"setBytes", {}, {value(length), value(index)}, {}, std::vector<uint8_t>(begin, begin + length)});
}

// The latest texture per index is remembered, replacing any earlier one, so dispatch can check the
// kernel's texture uses against it.
void ComputeCommandEncoder::setTexture(const Texture* texture, NS::UInteger index) {
    record({"setTexture", {texture}, {value(index)}, {}, {}});
    textures[index] = texture;
}

// With a pipeline set, the bound textures are checked against the pipeline's kernel function. The
// group count itself is not checked for zero.
void ComputeCommandEncoder::dispatchThreadgroups(Size groups, Size threads) {
    if (pipeline == nullptr) {
        metal_standin::reportMisuse("dispatchThreadgroups without a compute pipeline state set on the encoder");
    } else {
        metal_standin::checkKernelTextures(pipeline->function, textures);
    }
    // Any zero dimension makes the product 0. For example, threads of 8 x 8 x 0 are reported as an
    // empty thread group.
    if (threads.width * threads.height * threads.depth == 0) {
        metal_standin::reportMisuse("dispatchThreadgroups with an empty thread group");
    }
    record({"dispatchThreadgroups",
            {},
            {value(groups.width), value(groups.height), value(groups.depth), value(threads.width),
             value(threads.height), value(threads.depth)},
            {},
            {}});
}

void ComputeCommandEncoder::useResource(const Resource* resource, ResourceUsage usage) {
    if (resource == nullptr) {
        metal_standin::reportMisuse("useResource of no resource");
    }
    record({"useResource", {resource}, {value(usage)}, {}, {}});
}

void ComputeCommandEncoder::waitForFence(const Fence* fence) { record({"waitForFence", {fence}, {}, {}, {}}); }

void ComputeCommandEncoder::updateFence(const Fence* fence) { record({"updateFence", {fence}, {}, {}, {}}); }

void ComputeCommandEncoder::sampleCountersInBuffer(const CounterSampleBuffer* buffer, NS::UInteger sampleIndex,
                                                   bool barrier) {
    record({"sampleCountersInBuffer", {buffer}, {value(sampleIndex), barrier ? 1 : 0}, {}, {}});
}

BlitCommandEncoder::BlitCommandEncoder(CommandBuffer* commandBuffer,
                                       const std::array<BlitPassSampleBufferSettings, 4>& pass)
    : Referencing(commandBuffer, EncoderKind::Blit), pass(pass) {}

// Both ends are checked against buffer lengths. For example, a 256-byte source with offset 200 and
// size 64 needs 264 bytes and is reported.
void BlitCommandEncoder::copyFromBuffer(const Buffer* source, NS::UInteger sourceOffset, const Buffer* destination,
                                        NS::UInteger destinationOffset, NS::UInteger size) {
    if (source == nullptr || destination == nullptr || sourceOffset + size > source->length() ||
        destinationOffset + size > destination->length()) {
        metal_standin::reportMisuse("copyFromBuffer: range outside a buffer");
    }
    record({"copyFromBuffer",
            {source, destination},
            {value(sourceOffset), value(destinationOffset), value(size)},
            {},
            {}});
}

void BlitCommandEncoder::copyFromBuffer(const Buffer* source, NS::UInteger sourceOffset, NS::UInteger sourceBytesPerRow,
                                        NS::UInteger sourceBytesPerImage, Size sourceSize, const Texture* destination,
                                        NS::UInteger destinationSlice, NS::UInteger destinationLevel,
                                        Origin destinationOrigin) {
    // Rows of block-compressed formats are rows of 4x4 blocks.
    const bool blocks = destination != nullptr && destination->pixelFormat() >= PixelFormatBC1_RGBA &&
                        destination->pixelFormat() <= PixelFormatBC7_RGBAUnorm_sRGB;
    // Compressed formats copy rows of blocks four pixels tall, rounded up: a height of 10 gives
    // (10 + 3) / 4 = 3 rows.
    const NS::UInteger rows = blocks ? (sourceSize.height + 3) / 4 : sourceSize.height;
    // Every image but the last needs a full bytesPerImage, and the last needs only its rows. For
    // example, depth 2, 4096 bytes per image, 256 per row and 3 rows need 4096 + 768 = 4864 bytes
    // past sourceOffset. A zero depth or row count needs none.
    const NS::UInteger bytes = sourceSize.depth == 0 || rows == 0
                                   ? 0
                                   : sourceBytesPerImage * (sourceSize.depth - 1) + sourceBytesPerRow * rows;
    // The buffer range and the destination mip level are checked here; the destination slice and
    // origin are not.
    if (source == nullptr || destination == nullptr || sourceOffset + bytes > source->length() ||
        destinationLevel >= destination->mipmapLevelCount()) {
        metal_standin::reportMisuse("copyFromBuffer to texture: range outside the buffer or level past the texture");
    }
    // Logged under its own name so tests can tell it from the buffer-to-buffer copy.
    record({"copyFromBufferToTexture",
            {source, destination},
            {value(sourceOffset), value(sourceBytesPerRow), value(sourceBytesPerImage), value(sourceSize.width),
             value(sourceSize.height), value(sourceSize.depth), value(destinationSlice), value(destinationLevel),
             value(destinationOrigin.x), value(destinationOrigin.y), value(destinationOrigin.z)},
            {},
            {}});
}

void BlitCommandEncoder::copyFromTexture(const Texture* source, NS::UInteger sourceSlice, NS::UInteger sourceLevel,
                                         Origin sourceOrigin, Size sourceSize, const Texture* destination,
                                         NS::UInteger destinationSlice, NS::UInteger destinationLevel,
                                         Origin destinationOrigin) {
    // Level sizes halve per level with a floor of 1. For example, a width of 100 at level 3 gives
    // 12, so origin 10 plus width 4 (14) is reported. Only the source's x and y extents are
    // checked.
    if (source == nullptr || destination == nullptr || sourceLevel >= source->mipmapLevelCount() ||
        destinationLevel >= destination->mipmapLevelCount() ||
        sourceOrigin.x + sourceSize.width > std::max<NS::UInteger>(source->width() >> sourceLevel, 1) ||
        sourceOrigin.y + sourceSize.height > std::max<NS::UInteger>(source->height() >> sourceLevel, 1)) {
        metal_standin::reportMisuse("copyFromTexture: region outside a texture");
    }
    record(
        {"copyFromTextureRegion",
         {source, destination},
         {value(sourceSlice), value(sourceLevel), value(sourceOrigin.x), value(sourceOrigin.y), value(sourceOrigin.z),
          value(sourceSize.width), value(sourceSize.height), value(sourceSize.depth), value(destinationSlice),
          value(destinationLevel), value(destinationOrigin.x), value(destinationOrigin.y), value(destinationOrigin.z)},
         {},
         {}});
}

// This whole-texture copy is logged as "copyFromTexture", distinct from the
// "copyFromTextureRegion" entry of the region form.
void BlitCommandEncoder::copyFromTexture(const Texture* source, const Texture* destination) {
    if (source == nullptr || destination == nullptr) {
        metal_standin::reportMisuse("copyFromTexture of no texture");
    }
    record({"copyFromTexture", {source, destination}, {}, {}, {}});
}

void BlitCommandEncoder::fillBuffer(const Buffer* buffer, NS::Range range, uint8_t fill) {
    if (buffer == nullptr || range.location + range.length > buffer->length()) {
        metal_standin::reportMisuse("fillBuffer: range outside the buffer");
    }
    // The fill byte is logged as the third integral value.
    record({"fillBuffer", {buffer}, {value(range.location), value(range.length), fill}, {}, {}});
}

void BlitCommandEncoder::waitForFence(const Fence* fence) { record({"waitForFence", {fence}, {}, {}, {}}); }

void BlitCommandEncoder::updateFence(const Fence* fence) { record({"updateFence", {fence}, {}, {}, {}}); }

void BlitCommandEncoder::sampleCountersInBuffer(const CounterSampleBuffer* buffer, NS::UInteger sampleIndex,
                                                bool barrier) {
    record({"sampleCountersInBuffer", {buffer}, {value(sampleIndex), barrier ? 1 : 0}, {}, {}});
}

// Stores the flag and queue as given; the queue pointer is used for enqueue numbers and to reach
// the device's Gpu.
CommandBuffer::CommandBuffer(CommandQueue* queue, bool retainedReferences)
    : retainedReferences(retainedReferences), queue(queue) {}

CommandBuffer::~CommandBuffer() {
    // A buffer dropped after enqueue still holds a number in the queue's outstanding set.
    // Finishing it here keeps that number from blocking buffers enqueued later.
    if (state == CommandBufferStatusEnqueued) {
        metal_standin::reportMisuse("a command buffer was enqueued and never committed");
        queue->finished(enqueueSequence);
    }
    // Releases the reference each encoder was given when adopt put it in the list.
    for (CommandEncoder* encoder : encoderList) {
        encoder->release();
    }
}

void CommandBuffer::setLabel(const NS::String* value) {
    std::lock_guard lock(mutex);
    label = textOf(value);
}

std::string CommandBuffer::labelText() const {
    std::lock_guard lock(mutex);
    return label;
}

void CommandBuffer::checkNotCommitted(const char* call) const {
    std::lock_guard lock(mutex);
    // Relies on the status order, so Committed, Scheduled and Completed all count as committed.
    if (state >= CommandBufferStatusCommitted) {
        metal_standin::reportMisuse(std::string(call) + " on a command buffer that was committed");
    }
}

// The call is logged before validation. A repeated enqueue is reported and keeps its first number.
void CommandBuffer::enqueue() {
    calls.record({"enqueue", {}, {}, {}, {}});
    std::lock_guard lock(mutex);
    if (state != CommandBufferStatusNotEnqueued) {
        metal_standin::reportMisuse("enqueue of a command buffer that was enqueued or committed");
        return;
    }
    state = CommandBufferStatusEnqueued;
    enqueueSequence = queue->nextEnqueueNumber();
}

void CommandBuffer::commit() {
    calls.record({"commit", {}, {}, {}, {}});
    {
        std::lock_guard lock(mutex);
        if (state >= CommandBufferStatusCommitted) {
            metal_standin::reportMisuse("commit of a command buffer that was committed");
            return;
        }
        // Only the last encoder needs checking, because adopt already reports any encoder opened
        // before the previous one ended.
        if (!encoderList.empty() && !encoderList.back()->isEnded()) {
            metal_standin::reportMisuse("commit with an encoder that has not ended");
        }
        // A buffer enqueued earlier keeps its enqueue number. Run order therefore follows enqueue
        // order, not commit order, and a buffer committed without enqueue takes its number now.
        if (state == CommandBufferStatusNotEnqueued) {
            enqueueSequence = queue->nextEnqueueNumber();
        }
        state = CommandBufferStatusCommitted;
    }
    // Submitted outside the lock: the Gpu may run the buffer at once on this thread, and
    // runScheduled and complete lock this non-recursive mutex again.
    queue->device()->gpu().submit(this);
}

CommandBufferStatus CommandBuffer::status() const {
    std::lock_guard lock(mutex);
    return state;
}

uint64_t CommandBuffer::enqueueNumber() const {
    std::lock_guard lock(mutex);
    return enqueueSequence;
}

void CommandBuffer::addScheduledHandler(const CommandBufferHandler& handler) {
    // A handler added after commit is reported but still appended; whether it runs depends on
    // whether complete has already copied the list.
    checkNotCommitted("addScheduledHandler");
    calls.record({"addScheduledHandler", {}, {}, {}, {}});
    std::lock_guard lock(mutex);
    scheduledHandlers.push_back(handler);
}

void CommandBuffer::addCompletedHandler(const CommandBufferHandler& handler) {
    checkNotCommitted("addCompletedHandler");
    calls.record({"addCompletedHandler", {}, {}, {}, {}});
    std::lock_guard lock(mutex);
    completedHandlers.push_back(handler);
}

// The waits are kept in order; waits() returns a copy so the buffer can be held until every event
// reaches its value.
void CommandBuffer::encodeWait(const Event* event, uint64_t waitValue) {
    checkNotCommitted("encodeWait");
    calls.record({"encodeWait", {event}, {int64_t(waitValue)}, {}, {}});
    std::lock_guard lock(mutex);
    eventWaits.emplace_back(event, waitValue);
}

// Signals are applied in complete, after counter samples and before the completed handlers.
void CommandBuffer::encodeSignalEvent(const Event* event, uint64_t signalValue) {
    checkNotCommitted("encodeSignalEvent");
    calls.record({"encodeSignalEvent", {event}, {int64_t(signalValue)}, {}, {}});
    std::lock_guard lock(mutex);
    eventSignals.emplace_back(event, signalValue);
}

namespace {

// Called with the command buffer's mutex held; isEnded takes only the encoder's own mutex. The
// list keeps the reference from new, and the extra retain is handed to the autorelease pool. The
// encoder thus survives the pool until the command buffer is destroyed.
template <typename Encoder>
Encoder* adopt(std::mutex& mutex, std::vector<CommandEncoder*>& list, Encoder* encoder) {
    std::lock_guard lock(mutex);
    if (!list.empty() && !list.back()->isEnded()) {
        metal_standin::reportMisuse("a new encoder while the previous one of the command buffer has not ended");
    }
    list.push_back(encoder);
    return encoder->retain()->autorelease();
}

} // namespace

RenderCommandEncoder* CommandBuffer::renderCommandEncoder(const RenderPassDescriptor* descriptor) {
    checkNotCommitted("renderCommandEncoder");
    // The descriptor is read at once and must not be null. The encoder is built before adopt, so
    // pass validation runs even when an open encoder is reported.
    auto* encoder = new RenderCommandEncoder(this, descriptor->snapshot());
    calls.record({"renderCommandEncoder", {encoder}, {}, {}, {}});
    return adopt(mutex, encoderList, encoder);
}

ComputeCommandEncoder* CommandBuffer::computeCommandEncoder(DispatchType dispatchType) {
    checkNotCommitted("computeCommandEncoder");
    auto* encoder = new ComputeCommandEncoder(this, dispatchType);
    calls.record({"computeCommandEncoder", {encoder}, {int64_t(dispatchType)}, {}, {}});
    return adopt(mutex, encoderList, encoder);
}

BlitCommandEncoder* CommandBuffer::blitCommandEncoder(const BlitPassDescriptor* descriptor) {
    checkNotCommitted("blitCommandEncoder");
    // With no descriptor, the encoder gets four default attachments, and complete takes no
    // encoder-boundary samples for it.
    auto* encoder = new BlitCommandEncoder(this, descriptor != nullptr ? descriptor->snapshot()
                                                                       : std::array<BlitPassSampleBufferSettings, 4>{});
    calls.record({"blitCommandEncoder", {encoder}, {}, {}, {}});
    return adopt(mutex, encoderList, encoder);
}

// Returns a copy, so callers can walk it while encoders are added.
std::vector<CommandEncoder*> CommandBuffer::encoders() const {
    std::lock_guard lock(mutex);
    return encoderList;
}

std::vector<std::pair<const Event*, uint64_t>> CommandBuffer::waits() const {
    std::lock_guard lock(mutex);
    return eventWaits;
}

// The handlers are copied under the lock and run without it, so a handler may call status() or
// other locking methods on this buffer.
void CommandBuffer::runScheduled() {
    std::vector<CommandBufferHandler> handlers;
    {
        std::lock_guard lock(mutex);
        state = CommandBufferStatusScheduled;
        handlers = scheduledHandlers;
    }
    for (const CommandBufferHandler& handler : handlers) {
        handler(this);
    }
}

// gpuTime is the clock at start, and the advanced clock is returned for the next buffer. The lists
// are copied under the lock so handlers and event signals run without it.
uint64_t CommandBuffer::complete(uint64_t gpuTime) {
    std::vector<CommandBufferHandler> handlers;
    std::vector<std::pair<const Event*, uint64_t>> signals;
    std::vector<CommandEncoder*> encoders;
    {
        std::lock_guard lock(mutex);
        handlers = completedHandlers;
        signals = eventSignals;
        encoders = encoderList;
    }
    // Counter samples read the GPU clock, one tick per sample in order.
    auto sample = [&gpuTime](const CounterSampleBuffer* buffer, NS::UInteger index) {
        // An index of ~0 marks "no sample" and is skipped without advancing the clock.
        if (buffer != nullptr && index != ~NS::UInteger(0)) {
            const_cast<CounterSampleBuffer*>(buffer)->writeSample(index, gpuTime++);
        }
    };
    // Per encoder, the order is blit attachment 0's start sample, then each sampleCountersInBuffer
    // call in recorded order, then the end sample. For example, starting at 1000 with both
    // attachment indices and one call gives 1000, 1001 and 1002, and returns 1003.
    for (CommandEncoder* encoder : encoders) {
        const BlitPassSampleBufferSettings* attachment = nullptr;
        if (encoder->kind() == EncoderKind::Blit) {
            attachment = &static_cast<BlitCommandEncoder*>(encoder)->pass[0];
        }
        if (attachment != nullptr) {
            sample(attachment->sampleBuffer, attachment->startOfEncoderSampleIndex);
        }
        for (const metal_standin::Call& call : encoder->recorder().callsNamed("sampleCountersInBuffer")) {
            sample(static_cast<const CounterSampleBuffer*>(call.objects[0]), NS::UInteger(call.values[0]));
        }
        if (attachment != nullptr) {
            sample(attachment->sampleBuffer, attachment->endOfEncoderSampleIndex);
        }
    }
    // Events are signalled before the status turns Completed and before the handlers run, so
    // handlers observe the signalled values.
    for (const auto& [event, signalValue] : signals) {
        const_cast<Event*>(event)->signal(signalValue);
    }
    {
        std::lock_guard lock(mutex);
        state = CommandBufferStatusCompleted;
    }
    // The queue drops this number before the handlers run, so a handler that commits another
    // buffer does not find this one still outstanding.
    queue->finished(enqueueSequence);
    for (const CommandBufferHandler& handler : handlers) {
        handler(this);
    }
    return gpuTime;
}

CommandQueue::CommandQueue(Device* device) : owner(device) {}

// Both factories return autoreleased buffers differing only in the retained-references flag: false
// here, true in commandBuffer.
CommandBuffer* CommandQueue::commandBufferWithUnretainedReferences() {
    return (new CommandBuffer(this, false))->autorelease();
}

CommandBuffer* CommandQueue::commandBuffer() { return (new CommandBuffer(this, true))->autorelease(); }

void CommandQueue::addResidencySet(const ResidencySet* residencySet) {
    std::lock_guard lock(mutex);
    attachedSets.push_back(residencySet);
}

// The label is discarded and not logged.
void CommandQueue::setLabel(const NS::String*) {}

std::vector<const ResidencySet*> CommandQueue::residencySets() const {
    std::lock_guard lock(mutex);
    return attachedSets;
}

// The counter is pre-incremented, so the first number is 1. 0 is never handed out, which lets
// firstOutstanding use 0 for "none".
uint64_t CommandQueue::nextEnqueueNumber() {
    std::lock_guard lock(mutex);
    outstanding.insert(++enqueueCounter);
    return enqueueCounter;
}

// Erasing a number not in the set does nothing, so finishing twice does no harm.
void CommandQueue::finished(uint64_t enqueueNumber) {
    std::lock_guard lock(mutex);
    outstanding.erase(enqueueNumber);
}

// The set is ordered, so this is the earliest-enqueued buffer not yet finished, or 0 when none is
// outstanding.
uint64_t CommandQueue::firstOutstanding() const {
    std::lock_guard lock(mutex);
    return outstanding.empty() ? 0 : *outstanding.begin();
}

} // namespace MTL
