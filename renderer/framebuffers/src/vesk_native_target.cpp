/*
 * Moves framebuffer contents between RDRAM bytes and GPU buffers. copyFromRAM uploads native bytes
 * into the next read buffer of a history and runs a compute pass against the previous buffer,
 * filling the change's pixel and boolean textures. A full read returns width × height; a change
 * read waits on the GPU for the count. copyToNative converts a target into native layout in the
 * newest read buffer and queues a copy to a fresh readback buffer. copyToRAM drains those buffers
 * in call order, and resetBufferHistory keeps the newest read buffer as entry 0.
 */
#include "vesk_framebuffers/vesk_native_target.h"

#include <cstring>

#include "vesk_framebuffers/vesk_render_target.h"
#include "vesk_programs/vesk_shader_library.h"
#include "vesk_programs/vesk_shader_records.h"

namespace Vesk {

using namespace sorvo;

namespace {

// A fmt with this value selects the depth write shaders instead of the colour one.
constexpr uint8_t DepthFormat = 5;
const RenderBufferStructuredView CounterView{4, 0};

// Rounds up to 8×8 groups: 321 pixels give 41.
uint32_t groups(uint32_t pixels) { return (pixels + 7) / 8; }

void bindCompute(RenderCommandList* list, const ShaderRecord& record) {
    list->setPipeline(record.pipeline.get());
    list->setComputePipelineLayout(record.pipelineLayout.get());
}

// The view is recreated only when siz differs from the one it was built for.
std::unique_ptr<RenderBufferFormattedView>& viewFor(std::unique_ptr<RenderBuffer>& buffer,
                                                    std::unique_ptr<RenderBufferFormattedView>& view, uint8_t& viewSiz,
                                                    uint8_t siz) {
    if (view == nullptr || viewSiz != siz) {
        view = buffer->createBufferFormattedView(NativeTarget::getBufferFormat(siz));
        viewSiz = siz;
    }
    return view;
}

} // namespace

uint32_t NativeTarget::getNativeSize(uint32_t width, uint32_t height, uint8_t siz) {
    // Bytes are width × 2^siz / 2 per row, so siz 0 to 3 give half a byte to 4 bytes per pixel.
    // For example, 320×240 at siz 2 gives 153600.
    return height * ((width << siz) >> 1);
}

RenderFormat NativeTarget::getBufferFormat(uint8_t siz) {
    switch (siz) {
    case 0:
    case 1: return RenderFormat::R8_UINT;
    case 2: return RenderFormat::R16_UINT;
    case 3: return RenderFormat::R32_UINT;
    default: return RenderFormat::UNKNOWN;
    }
}

// Views and sets refer to the old buffer, so they are dropped. The upload buffer is recreated at
// the new size by its caller.
void NativeTarget::createReadBuffer(RenderWorker* worker, ReadBuffer& readBuffer, uint32_t size) {
    readBuffer.descriptorSet.reset();
    readBuffer.newInputView.reset();
    readBuffer.curInputView.reset();
    readBuffer.writeView.reset();
    readBuffer.uploadBuffer.reset();
    readBuffer.buffer = worker->device()->createBuffer(RenderBufferDesc::DefaultBuffer(
        size, RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED | RenderBufferFlag::UNORDERED_ACCESS));
    readBuffer.size = size;
}

uint32_t NativeTarget::copyFromRAM(RenderWorker* worker, FramebufferChange* change, uint32_t width, uint32_t height,
                                   uint8_t siz, uint8_t fmt, const std::vector<uint8_t>& nativeBytes, bool fullRead,
                                   const ShaderLibrary& library) {
    const uint32_t size = getNativeSize(width, height, siz);
    // The first read after a reset, or a forced full read, uses the full shader with nothing to
    // compare against.
    const ShaderRecord& readRecord =
        (readBufferHistory == 0 || fullRead) ? library.fbReadAnyFull : library.fbReadAnyChanges;
    // Nothing to compare, or nothing to compare with: no GPU work.
    if (size == 0 || nativeBytes.size() < size || !readRecord.isBuilt() || !library.fbChangesClear.isBuilt()) {
        return 0;
    }
    RenderDevice* device = worker->device();
    if (changesCountBuffer == nullptr) {
        changesCountBuffer = device->createBuffer(
            RenderBufferDesc::DefaultBuffer(4, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
        changesCountReadback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(4));
        clearChangesSet = std::make_unique<FramebufferClearChangesDescriptorSet>(device);
        clearChangesSet->get()->setBuffer(clearChangesSet->gOutputCount, changesCountBuffer.get(), 4, &CounterView);
    }

    const bool full = readBufferHistory == 0 || fullRead;
    // Each read takes its own entry, indexed by reads since reset, so the previous read's buffer
    // stays intact for comparison.
    if (readBuffers.size() <= readBufferHistory) readBuffers.resize(readBufferHistory + 1);
    ReadBuffer& cur = readBuffers[readBufferHistory];
    ReadBuffer* prev = full ? nullptr : &readBuffers[readBufferHistory - 1];
    readBufferHistory++;

    // Buffers only grow; a smaller frame reuses the larger allocation.
    if (cur.size < size) createReadBuffer(worker, cur, size);
    if (cur.uploadBuffer == nullptr) cur.uploadBuffer = device->createBuffer(RenderBufferDesc::UploadBuffer(cur.size));
    viewFor(cur.buffer, cur.newInputView, cur.newInputViewSiz, siz);
    if (cur.descriptorSet == nullptr)
        cur.descriptorSet = std::make_unique<FramebufferReadChangesDescriptorBufferSet>(device);
    RenderDescriptorSet* set = cur.descriptorSet->get();
    set->setBuffer(cur.descriptorSet->gNewInput, cur.buffer.get(), 0, nullptr, cur.newInputView.get());
    set->setBuffer(cur.descriptorSet->gOutputCount, changesCountBuffer.get(), 4, &CounterView);
    if (prev != nullptr) {
        // The previous buffer's own view is reused if its siz matches. Otherwise a separate cached
        // view on it is used, so its input view is not replaced.
        const RenderBufferFormattedView* view =
            prev->newInputViewSiz == siz && prev->newInputView != nullptr
                ? prev->newInputView.get()
                : viewFor(prev->buffer, prev->curInputView, prev->curInputViewSiz, siz).get();
        set->setBuffer(cur.descriptorSet->gCurInput, prev->buffer.get(), 0, nullptr, view);
    } else {
        // The full read compares with nothing; the binding only has to be valid.
        set->setBuffer(cur.descriptorSet->gCurInput, cur.buffer.get(), 0, nullptr, cur.newInputView.get());
    }

    void* mapped = cur.uploadBuffer->map();
    std::memcpy(mapped, nativeBytes.data(), size);
    const RenderRange written{0, size};
    cur.uploadBuffer->unmap(0, &written);

    RenderCommandList* list = worker->commandList();
    // Only change reads clear and later read the counter.
    if (!full) {
        list->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{changesCountBuffer.get(), 2});
        bindCompute(list, library.fbChangesClear);
        list->setComputeDescriptorSet(clearChangesSet->get(), 0);
        list->dispatch(1, 1, 1);
        list->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{changesCountBuffer.get(), 2});
    }
    list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{cur.buffer.get(), 2});
    list->copyBufferRegion(cur.buffer->at(0), cur.uploadBuffer->at(0), size);
    const RenderBufferBarrier bufferBarriers[] = {{cur.buffer.get(), 1}, {changesCountBuffer.get(), 2}};
    const RenderTextureBarrier outputs[] = {{change->pixelTexture.get(), RenderTextureLayout::GENERAL},
                                            {change->booleanTexture.get(), RenderTextureLayout::GENERAL}};
    list->barriers(RenderBarrierStage::COMPUTE, bufferBarriers, 2, outputs, 2);

    bindCompute(list, readRecord);
    list->setComputeDescriptorSet(set, 0);
    list->setComputeDescriptorSet(change->readChangesSet->get(), 1);
    interop::FbCommonCB constants;
    constants.offset = {0, 0};
    constants.resolution = {width, height};
    constants.fmt = fmt;
    constants.siz = siz;
    constants.usesHDR = library.usesHDR ? 1 : 0;
    list->setComputePushConstants(0, &constants);
    // One thread per pixel.
    list->dispatch(groups(width), groups(height), 1);
    const RenderTextureBarrier readable[] = {{change->pixelTexture.get(), RenderTextureLayout::SHADER_READ},
                                             {change->booleanTexture.get(), RenderTextureLayout::SHADER_READ}};
    list->barriers(RenderBarrierStage::ALL, nullptr, 0, readable, 2);
    if (full) {
        return width * height;
    }

    list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{changesCountBuffer.get(), 1});
    list->copyBufferRegion(changesCountReadback->at(0), changesCountBuffer->at(0), 4);
    // The count is needed now, so the list is submitted and waited on, then a new one begun.
    // Anything recorded earlier on this worker is submitted with it.
    worker->end();
    worker->execute();
    worker->wait();
    worker->begin();
    uint32_t count = 0;
    const RenderRange range{0, 4};
    std::memcpy(&count, changesCountReadback->map(0, &range), 4);
    changesCountReadback->unmap();
    return count;
}

void NativeTarget::copyToNative(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart,
                                uint32_t rowEnd, uint8_t siz, uint8_t fmt, const ShaderLibrary& library) {
    // Colour formats take the colour shader; depth takes the multisampled variant only above one
    // sample.
    const ShaderRecord& record = fmt != DepthFormat                       ? library.fbWriteColor
                                 : target->multisampling.sampleCount <= 1 ? library.fbWriteDepth
                                                                          : library.fbWriteDepthMS;
    const uint32_t rowBytes = (width << siz) >> 1;
    // The size covers rows 0 to rowEnd, not just the written rows, so buffer offsets equal row ×
    // rowBytes.
    const uint32_t size = rowBytes * rowEnd;
    if (!record.isBuilt() || target->isEmpty() || rowEnd <= rowStart || size == 0) {
        return;
    }
    RenderDevice* device = worker->device();
    RenderCommandList* list = worker->commandList();
    target->resolveTarget(worker, library);
    if (target->writeSet == nullptr) target->writeSet = std::make_unique<FramebufferWriteDescriptorTextureSet>(device);
    target->writeSet->get()->setTexture(target->writeSet->gInput, target->getResolvedTexture(),
                                        RenderTextureLayout::SHADER_READ, target->getResolvedTextureView());

    // This ensures an entry and a history of at least one, so entry below is a valid index.
    if (readBuffers.empty()) {
        readBuffers.resize(1);
        readBufferHistory = 1;
    }
    if (readBufferHistory == 0) readBufferHistory = 1;
    if (writeBuffers.size() <= writeBufferCount) writeBuffers.resize(writeBufferCount + 1);
    // One write buffer per recorded call; copyToRAM consumes them in the same order.
    WriteBuffer& wb = writeBuffers[writeBufferCount++];

    // Write-backs land in the latest read buffer, so the next read compares
    // RDRAM with what the GPU wrote; a larger one carries the old contents.
    uint32_t entry = readBufferHistory - 1;
    int64_t old = -1;
    // If the newest read buffer exists but is too small, a new entry is added and the old contents
    // copied in. An entry never created is allocated in place.
    if (readBuffers[entry].size < size) {
        if (readBuffers[entry].buffer != nullptr) {
            old = entry;
            entry = readBufferHistory++;
            if (readBuffers.size() <= entry) readBuffers.resize(entry + 1);
        }
        if (readBuffers[entry].size < size) createReadBuffer(worker, readBuffers[entry], size);
    }
    ReadBuffer& rb = readBuffers[entry];
    viewFor(rb.buffer, rb.writeView, rb.writeViewSiz, siz);

    if (wb.size < size) {
        wb.readbackBuffer = device->createBuffer(RenderBufferDesc::ReadbackBuffer(size));
        wb.size = size;
    }
    if (wb.descriptorSet == nullptr) wb.descriptorSet = std::make_unique<FramebufferWriteDescriptorBufferSet>(device);
    wb.descriptorSet->get()->setBuffer(wb.descriptorSet->gOutput, rb.buffer.get(), 0, nullptr, rb.writeView.get());

    if (old >= 0) {
        ReadBuffer& previous = readBuffers[size_t(old)];
        const RenderBufferBarrier copy[] = {{previous.buffer.get(), 1}, {rb.buffer.get(), 2}};
        list->barriers(RenderBarrierStage::COPY, copy, 2, nullptr, 0);
        list->copyBufferRegion(rb.buffer->at(0), previous.buffer->at(0), previous.size);
    }
    const RenderBufferBarrier output{rb.buffer.get(), 2};
    const RenderTextureBarrier input{target->getResolvedTexture(), RenderTextureLayout::SHADER_READ};
    list->barriers(RenderBarrierStage::COMPUTE, &output, 1, &input, 1);
    bindCompute(list, record);
    interop::FbCommonCB constants;
    // Only rows rowStart to rowEnd are converted, at their offset in the full buffer.
    constants.offset = {0, rowStart};
    constants.resolution = {width, rowEnd - rowStart};
    constants.fmt = fmt;
    constants.siz = siz;
    constants.usesHDR = library.usesHDR ? 1 : 0;
    list->setComputePushConstants(0, &constants);
    list->setComputeDescriptorSet(wb.descriptorSet->get(), 0);
    list->setComputeDescriptorSet(target->writeSet->get(), 1);
    list->dispatch(groups(width), groups(rowEnd - rowStart), 1);

    const RenderBufferBarrier copy[] = {{rb.buffer.get(), 1}, {wb.readbackBuffer.get(), 2}};
    list->barriers(RenderBarrierStage::COPY, copy, 2, nullptr, 0);
    // The readback holds only the written rows, at the same offset they have in the read buffer.
    const uint64_t offset = uint64_t(rowStart) * rowBytes;
    list->copyBufferRegion(wb.readbackBuffer->at(offset), rb.buffer->at(offset),
                           uint64_t(rowBytes) * (rowEnd - rowStart));
}

bool NativeTarget::copyToRAM(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint8_t siz,
                             std::vector<uint8_t>& out) {
    // Rows that were never recorded take no write-back, as copyToNative took none.
    if (rowEnd <= rowStart || writeBufferReadIndex >= writeBufferCount) {
        return false;
    }
    WriteBuffer& wb = writeBuffers[writeBufferReadIndex++];
    // For example, width 320 at siz 2 gives 640 bytes per row, so rows 10 to 20 span bytes 6400 to
    // 12800.
    const uint64_t rowBytes = (width << siz) >> 1;
    const uint64_t begin = rowStart * rowBytes;
    const uint64_t end = rowEnd * rowBytes;
    // A write buffer is consumed even when this check fails.
    if (end > wb.size || wb.readbackBuffer == nullptr) {
        return false;
    }
    const RenderRange range{begin, end};
    const uint8_t* mapped = static_cast<const uint8_t*>(wb.readbackBuffer->map(0, &range));
    out.resize(size_t(end - begin));
    std::memcpy(out.data(), mapped + begin, out.size());
    wb.readbackBuffer->unmap();
    return true;
}

void NativeTarget::resetBufferHistory() {
    // The newest read buffer moves to entry 0 with a history of one, so the next copyFromRAM
    // compares against it instead of doing a full read.
    if (readBufferHistory >= 2) {
        std::swap(readBuffers[0], readBuffers[readBufferHistory - 1]);
        readBufferHistory = 1;
    }
    writeBufferCount = 0;
    writeBufferReadIndex = 0;
}

} // namespace Vesk
