/*
 * Implements Metal resource objects and their bookkeeping. Buffers own a byte vector that the CPU
 * can see unless storage is private. Textures are made from buffers or as views of other textures,
 * each with a fresh resource ID from the device, and a view retains the texture it views. Events
 * only move their value upward, residency sets keep a live set and a committed snapshot, and
 * counter sample buffers hold zero-filled 64-bit samples. Failed checks report misuse and return
 * nullptr or do nothing.
 */
#include "metal_standin/mtl_device.h"
#include "metal_standin/standin.h"
#include "validation.h"

#include <algorithm>

namespace MTL {

namespace {

std::string textOf(const NS::String* string) { return string != nullptr ? string->utf8String() : ""; }

} // namespace

Resource::Resource(Device* device) : owner(device) {}

// Guarded so that a label can be set and read from different threads.
void Resource::setLabel(const NS::String* value) {
    std::lock_guard lock(labelMutex);
    label = textOf(value);
}

std::string Resource::labelText() const {
    std::lock_guard lock(labelMutex);
    return label;
}

Buffer::Buffer(Device* device, NS::UInteger length, NS::UInteger options, GPUAddress address)
    : Referencing(device), bytes(length), options(options), address(address) {}

// Private storage gives nullptr, which is how setArgumentBuffer refuses such buffers.
void* Buffer::contents() { return storageMode() == StorageModePrivate ? nullptr : bytes.data(); }

void Buffer::didModifyRange(NS::Range range) {
    // The misuse is reported but the call is still recorded.
    if (storageMode() != StorageModeManaged) {
        metal_standin::reportMisuse("didModifyRange on a buffer without managed storage");
    }
    calls.record({"didModifyRange", {}, {int64_t(range.location), int64_t(range.length)}, {}, {}});
}

Texture* Buffer::newTexture(const TextureDescriptor* descriptor, NS::UInteger offset, NS::UInteger bytesPerRow) {
    // An injected failure returns nullptr before any check and without reporting misuse.
    if (metal_standin::takeFailure("newTextureFromBuffer")) {
        return nullptr;
    }
    const TextureSettings& settings = descriptor->settings;
    // offset is compared with length first, so length() - offset cannot wrap. A height of 0 counts
    // as one row.
    if (settings.textureType != TextureTypeTextureBuffer || offset > length() ||
        bytesPerRow * std::max<NS::UInteger>(settings.height, 1) > length() - offset + bytesPerRow) {
        metal_standin::reportMisuse("newTexture(buffer): not a texture-buffer descriptor, or past the buffer");
        return nullptr;
    }
    auto* texture = new Texture(device(), settings, device()->nextResourceID());
    // The source buffer is stored as a plain pointer, with no retain here.
    texture->sourceBuffer = this;
    texture->sourceOffset = offset;
    texture->sourceBytesPerRow = bytesPerRow;
    return texture;
}

TextureDescriptor* TextureDescriptor::alloc() { return new TextureDescriptor(); }

TextureDescriptor* TextureDescriptor::textureBufferDescriptor(PixelFormat pixelFormat, NS::UInteger width,
                                                              ResourceOptions resourceOptions, TextureUsage usage) {
    auto* descriptor = alloc()->init();
    descriptor->settings.textureType = TextureTypeTextureBuffer;
    descriptor->settings.pixelFormat = pixelFormat;
    descriptor->settings.width = width;
    descriptor->settings.resourceOptions = resourceOptions;
    // The storage mode is read from bits 4 to 7 of the options, so 0x20 gives mode 2.
    descriptor->settings.storageMode = StorageMode((resourceOptions >> 4) & 0xF);
    descriptor->settings.usage = usage;
    return descriptor->autorelease();
}

Texture::Texture(Device* device, const TextureSettings& settings, uint64_t resourceID)
    : Referencing(device), settings(settings), resourceID(resourceID) {}

Texture::~Texture() {
    // A view holds a retained parent, which is released here; textures with no parent skip this.
    if (parent != nullptr) {
        parent->release();
    }
}

Texture* Texture::newTextureView(PixelFormat pixelFormat, TextureType textureType, NS::Range levelRange,
                                 NS::Range sliceRange, TextureSwizzleChannels channels) {
    if (metal_standin::takeFailure("newTextureView")) {
        return nullptr;
    }
    // A 3D texture counts as one slice, and the slice range is bounded by six times the slice
    // count.
    const NS::UInteger sliceCount = settings.textureType == TextureType3D ? 1 : settings.arrayLength;
    if (levelRange.length == 0 || levelRange.location + levelRange.length > settings.mipmapLevelCount ||
        sliceRange.length == 0 || sliceRange.location + sliceRange.length > sliceCount * 6) {
        metal_standin::reportMisuse("newTextureView: levels or slices outside the texture");
        return nullptr;
    }
    if (!metal_standin::checkViewFormat(settings, pixelFormat)) {
        return nullptr;
    }
    TextureSettings view = settings;
    view.pixelFormat = pixelFormat;
    view.textureType = textureType;
    view.mipmapLevelCount = levelRange.length;
    view.arrayLength = sliceRange.length;
    // Each skipped level halves the size, floored at 1: width 256 with levels starting at 2 gives
    // 64, and width 1 stays 1.
    view.width = std::max<NS::UInteger>(settings.width >> levelRange.location, 1);
    view.height = std::max<NS::UInteger>(settings.height >> levelRange.location, 1);
    auto* texture = new Texture(device(), view, device()->nextResourceID());
    // The view retains the texture it views, and the view's destructor releases it.
    texture->parent = retain();
    texture->levels = levelRange;
    texture->slices = sliceRange;
    texture->swizzle = channels;
    return texture;
}

SamplerDescriptor* SamplerDescriptor::alloc() { return new SamplerDescriptor(); }

void Fence::setLabel(const NS::String* value) { label = textOf(value); }

void Event::signal(uint64_t newValue) {
    uint64_t current = value.load(std::memory_order_acquire);
    // Only raises the value: at 5, signal(3) leaves 5 and signal(7) sets 7. On a failed exchange,
    // current is reloaded and the loop stops once the value is at least newValue.
    while (current < newValue && !value.compare_exchange_weak(current, newValue, std::memory_order_acq_rel)) {}
}

ResidencySetDescriptor* ResidencySetDescriptor::alloc() { return new ResidencySetDescriptor(); }

void ResidencySet::addAllocation(const Allocation* allocation) {
    // Recorded before the lock is taken. Adding an allocation already held leaves a single copy in
    // the set.
    calls.record({"addAllocation", {allocation}, {}, {}, {}});
    std::lock_guard lock(mutex);
    allocations.insert(allocation);
}

void ResidencySet::removeAllocation(const Allocation* allocation) {
    calls.record({"removeAllocation", {allocation}, {}, {}, {}});
    std::lock_guard lock(mutex);
    if (allocations.erase(allocation) == 0) {
        metal_standin::reportMisuse("removeAllocation of an allocation the residency set does not hold");
    }
}

void ResidencySet::commit() {
    calls.record({"commit", {}, {}, {}, {}});
    std::lock_guard lock(mutex);
    // A snapshot, so later adds and removes show in committedAllocations only after the next
    // commit.
    committed = allocations;
}

void ResidencySet::endResidency() {
    calls.record({"endResidency", {}, {}, {}, {}});
    std::lock_guard lock(mutex);
    ended = true;
}

NS::UInteger ResidencySet::allocationCount() const {
    std::lock_guard lock(mutex);
    return allocations.size();
}

std::set<const Allocation*> ResidencySet::committedAllocations() const {
    std::lock_guard lock(mutex);
    return committed;
}

bool ResidencySet::residencyEnded() const {
    std::lock_guard lock(mutex);
    return ended;
}

Counter::Counter(const char* name) : counterName(NS::String::alloc()->init(name, NS::UTF8StringEncoding)) {}

Counter::~Counter() { counterName->release(); }

CounterSet::CounterSet(const char* name, const std::vector<const char*>& counterNames)
    : setName(NS::String::alloc()->init(name, NS::UTF8StringEncoding)) {
    std::vector<NS::Object*> counters;
    for (const char* counterName : counterNames) {
        counters.push_back(new Counter(counterName));
    }
    counterList = NS::Array::make(counters);
    // Drops the reference that each new gave, once the array has been built.
    for (NS::Object* counter : counters) {
        counter->release();
    }
}

CounterSet::~CounterSet() {
    counterList->release();
    setName->release();
}

// Created once during static initialization and never released.
NS::String* const CommonCounterTimestamp = NS::String::alloc()->init("GPUTimestamp", NS::UTF8StringEncoding);

CounterSampleBufferDescriptor* CounterSampleBufferDescriptor::alloc() { return new CounterSampleBufferDescriptor(); }

// Every sample starts at zero.
CounterSampleBuffer::CounterSampleBuffer(NS::UInteger sampleCount) : samples(sampleCount, 0) {}

NS::Data* CounterSampleBuffer::resolveCounterRange(NS::Range range) {
    std::lock_guard lock(mutex);
    // An empty range at the end is allowed. With eight samples, range {2, 3} gives the 24 bytes of
    // samples 2 to 4.
    if (range.location + range.length > samples.size()) {
        metal_standin::reportMisuse("resolveCounterRange past the sample buffer");
        return nullptr;
    }
    return NS::Data::make(samples.data() + range.location, range.length * sizeof(uint64_t));
}

void CounterSampleBuffer::writeSample(NS::UInteger index, uint64_t value) {
    std::lock_guard lock(mutex);
    // An out-of-range write is dropped with a misuse report.
    if (index >= samples.size()) {
        metal_standin::reportMisuse("counter sample past the sample buffer");
        return;
    }
    samples[index] = value;
}

} // namespace MTL
