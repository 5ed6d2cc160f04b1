#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "metal_standin/mtl_types.h"
#include "metal_standin/records.h"

// Resources and the small device objects: buffers, textures and their
// descriptors, samplers, fences, events, residency sets and counter sample
// buffers. Each keeps what it was made with so that tests can read it back.
namespace MTL {

class Device;
class TextureDescriptor;
class Texture;

// Something a residency set can hold.
class Allocation : public NS::Referencing<Allocation> {
protected:
    // Protected, so an Allocation exists only as the base of a resource.
    Allocation() = default;
};

// Labels are guarded by labelMutex, and labelText returns a copy, so a label can be read while
// another thread sets it.
class Resource : public NS::Referencing<Resource, Allocation> {
public:
    void setLabel(const NS::String* label);
    Device* device() const { return owner; }
    // Read back by tests.
    std::string labelText() const;

protected:
    explicit Resource(Device* device);

private:
    Device* owner = nullptr;
    mutable std::mutex labelMutex;
    std::string label;
};

class Buffer : public NS::Referencing<Buffer, Resource> {
public:
    // Null for private storage, as on a GPU with its own memory.
    void* contents();
    NS::UInteger length() const { return bytes.size(); }
    GPUAddress gpuAddress() const { return address; }
    // The storage mode is bits 4 to 7 of the creation options: options 0x21 gives (0x21 >> 4) &
    // 0xF = 2, and the low four bits are ignored.
    StorageMode storageMode() const { return StorageMode((options >> 4) & 0xF); }
    ResourceOptions resourceOptions() const { return ResourceOptions(options); }
    void didModifyRange(NS::Range range);
    // A texture over the buffer's bytes (a texture buffer); null when the
    // descriptor asks for more rows than the buffer holds.
    Texture* newTexture(const TextureDescriptor* descriptor, NS::UInteger offset, NS::UInteger bytesPerRow);

    // Stand-in construction by a device.
    Buffer(Device* device, NS::UInteger length, NS::UInteger options, GPUAddress address);
    metal_standin::Recorder& recorder() { return calls; }

private:
    std::vector<uint8_t> bytes;
    NS::UInteger options = 0;
    // Given by the device, which keeps resource ids and addresses unique among its objects; it is
    // a plain number, not a pointer into bytes.
    GPUAddress address = 0;
    metal_standin::Recorder calls;
};

// The settings of a texture descriptor, kept by the textures made from it.
struct TextureSettings {
    TextureType textureType = TextureType2D;
    PixelFormat pixelFormat = PixelFormatRGBA8Unorm;
    NS::UInteger width = 1;
    NS::UInteger height = 1;
    NS::UInteger depth = 1;
    NS::UInteger mipmapLevelCount = 1;
    NS::UInteger arrayLength = 1;
    NS::UInteger sampleCount = 1;
    NS::UInteger usage = TextureUsageShaderRead;
    StorageMode storageMode = StorageModePrivate;
    // No descriptor setter writes this field, and setStorageMode changes only storageMode.
    NS::UInteger resourceOptions = 0;
};

// A texture copies these settings when it is made, so editing the descriptor afterwards leaves
// existing textures alone.
class TextureDescriptor : public NS::Referencing<TextureDescriptor> {
public:
    static TextureDescriptor* alloc();
    TextureDescriptor* init() { return this; }
    // Autoreleased.
    static TextureDescriptor* textureBufferDescriptor(PixelFormat pixelFormat, NS::UInteger width,
                                                      ResourceOptions resourceOptions, TextureUsage usage);
    void setTextureType(TextureType value) { settings.textureType = value; }
    void setPixelFormat(PixelFormat value) { settings.pixelFormat = value; }
    void setWidth(NS::UInteger value) { settings.width = value; }
    void setHeight(NS::UInteger value) { settings.height = value; }
    void setDepth(NS::UInteger value) { settings.depth = value; }
    void setMipmapLevelCount(NS::UInteger value) { settings.mipmapLevelCount = value; }
    void setArrayLength(NS::UInteger value) { settings.arrayLength = value; }
    void setSampleCount(NS::UInteger value) { settings.sampleCount = value; }
    // Usage is stored as an integer so that OR-ed flags fit; Texture::usage() converts it back.
    void setUsage(TextureUsage value) { settings.usage = value; }
    void setStorageMode(StorageMode value) { settings.storageMode = value; }

    TextureSettings settings;

private:
    TextureDescriptor() = default;
};

class Texture : public NS::Referencing<Texture, Resource> {
public:
    NS::UInteger width() const { return settings.width; }
    NS::UInteger height() const { return settings.height; }
    NS::UInteger depth() const { return settings.depth; }
    NS::UInteger mipmapLevelCount() const { return settings.mipmapLevelCount; }
    NS::UInteger arrayLength() const { return settings.arrayLength; }
    NS::UInteger sampleCount() const { return settings.sampleCount; }
    PixelFormat pixelFormat() const { return settings.pixelFormat; }
    TextureType textureType() const { return settings.textureType; }
    TextureUsage usage() const { return TextureUsage(settings.usage); }
    StorageMode storageMode() const { return settings.storageMode; }
    // Wraps the id from the device; an argument encoder writes this id into a texture's 8-byte
    // slot.
    ResourceID gpuResourceID() const { return ResourceID{resourceID}; }
    Texture* newTextureView(PixelFormat pixelFormat, TextureType textureType, NS::Range levels, NS::Range slices,
                            TextureSwizzleChannels swizzle);

    // Stand-in construction and read-back.
    Texture(Device* device, const TextureSettings& settings, uint64_t resourceID);
    ~Texture() override;
    const TextureSettings& textureSettings() const { return settings; }
    // A view's parent texture (retained by the view), levels, slices and
    // swizzle; a texture buffer's buffer, offset and row pitch.
    Texture* parentTexture() const { return parent; }
    NS::Range levelRange() const { return levels; }
    NS::Range sliceRange() const { return slices; }
    TextureSwizzleChannels swizzleChannels() const { return swizzle; }
    const Buffer* buffer() const { return sourceBuffer; }
    NS::UInteger bufferOffset() const { return sourceOffset; }
    NS::UInteger bufferBytesPerRow() const { return sourceBytesPerRow; }

private:
    // Lets Buffer::newTexture fill sourceBuffer, sourceOffset and sourceBytesPerRow, which have no
    // setters.
    friend class Buffer;
    TextureSettings settings;
    uint64_t resourceID = 0;
    // Null unless the texture is a view; levels, slices and swizzle likewise matter only for
    // views.
    Texture* parent = nullptr;
    NS::Range levels;
    NS::Range slices;
    TextureSwizzleChannels swizzle;
    // Null unless the texture was made over a buffer's bytes.
    const Buffer* sourceBuffer = nullptr;
    NS::UInteger sourceOffset = 0;
    NS::UInteger sourceBytesPerRow = 0;
};

// Nearest filtering, no mipmapping and clamping to edge by default; lodMaxClamp is the largest
// finite float, so level of detail has no upper clamp unless one is set.
struct SamplerSettings {
    SamplerMinMagFilter minFilter = SamplerMinMagFilterNearest;
    SamplerMinMagFilter magFilter = SamplerMinMagFilterNearest;
    SamplerMipFilter mipFilter = SamplerMipFilterNotMipmapped;
    SamplerAddressMode sAddressMode = SamplerAddressModeClampToEdge;
    SamplerAddressMode tAddressMode = SamplerAddressModeClampToEdge;
    SamplerAddressMode rAddressMode = SamplerAddressModeClampToEdge;
    NS::UInteger maxAnisotropy = 1;
    CompareFunction compareFunction = CompareFunctionNever;
    float lodMinClamp = 0.0f;
    float lodMaxClamp = 3.402823466e+38f;
    SamplerBorderColor borderColor = SamplerBorderColorTransparentBlack;
    bool supportArgumentBuffers = false;
};

class SamplerDescriptor : public NS::Referencing<SamplerDescriptor> {
public:
    static SamplerDescriptor* alloc();
    SamplerDescriptor* init() { return this; }
    void setMinFilter(SamplerMinMagFilter value) { settings.minFilter = value; }
    void setMagFilter(SamplerMinMagFilter value) { settings.magFilter = value; }
    void setMipFilter(SamplerMipFilter value) { settings.mipFilter = value; }
    void setSAddressMode(SamplerAddressMode value) { settings.sAddressMode = value; }
    void setTAddressMode(SamplerAddressMode value) { settings.tAddressMode = value; }
    void setRAddressMode(SamplerAddressMode value) { settings.rAddressMode = value; }
    void setMaxAnisotropy(NS::UInteger value) { settings.maxAnisotropy = value; }
    void setCompareFunction(CompareFunction value) { settings.compareFunction = value; }
    void setLodMinClamp(float value) { settings.lodMinClamp = value; }
    void setLodMaxClamp(float value) { settings.lodMaxClamp = value; }
    void setBorderColor(SamplerBorderColor value) { settings.borderColor = value; }
    void setSupportArgumentBuffers(bool value) { settings.supportArgumentBuffers = value; }

    SamplerSettings settings;

private:
    SamplerDescriptor() = default;
};

class SamplerState : public NS::Referencing<SamplerState> {
public:
    ResourceID gpuResourceID() const { return ResourceID{resourceID}; }

    // Copies the settings and keeps the device-given id that gpuResourceID returns.
    SamplerState(const SamplerSettings& settings, uint64_t resourceID) : settings(settings), resourceID(resourceID) {}
    const SamplerSettings settings;

private:
    uint64_t resourceID = 0;
};

// Stores nothing but its label; no wait or update state is kept on it.
class Fence : public NS::Referencing<Fence> {
public:
    void setLabel(const NS::String* label);

    Fence() = default;
    std::string labelText() const { return label; }

private:
    std::string label;
};

// Its value only grows; command buffers that wait for a value run once a
// signal has reached it.
class Event : public NS::Referencing<Event> {
public:
    Event() = default;
    // An acquire load, so any thread can read the value without a lock.
    uint64_t signaledValue() const { return value.load(std::memory_order_acquire); }
    void signal(uint64_t newValue);

private:
    std::atomic<uint64_t> value{0};
};

class ResidencySetDescriptor : public NS::Referencing<ResidencySetDescriptor> {
public:
    static ResidencySetDescriptor* alloc();
    ResidencySetDescriptor* init() { return this; }

private:
    ResidencySetDescriptor() = default;
};

// Add and remove edit the working set allocations; commit is what updates committed, so edits
// after the last commit do not show in committedAllocations. Both are std::set, so adding the same
// allocation twice keeps one entry. One mutex guards every field.
class ResidencySet : public NS::Referencing<ResidencySet> {
public:
    void addAllocation(const Allocation* allocation);
    void removeAllocation(const Allocation* allocation);
    void commit();
    void endResidency();
    NS::UInteger allocationCount() const;

    ResidencySet() = default;
    // What the last commit made resident.
    std::set<const Allocation*> committedAllocations() const;
    bool residencyEnded() const;
    metal_standin::Recorder& recorder() { return calls; }

private:
    mutable std::mutex mutex;
    std::set<const Allocation*> allocations;
    std::set<const Allocation*> committed;
    bool ended = false;
    metal_standin::Recorder calls;
};

class Counter : public NS::Referencing<Counter> {
public:
    NS::String* name() const { return counterName; }

    explicit Counter(const char* name);
    ~Counter() override;

private:
    NS::String* counterName = nullptr;
};

class CounterSet : public NS::Referencing<CounterSet> {
public:
    NS::String* name() const { return setName; }
    NS::Array* counters() const { return counterList; }

    CounterSet(const char* name, const std::vector<const char*>& counterNames);
    ~CounterSet() override;

private:
    NS::String* setName = nullptr;
    NS::Array* counterList = nullptr;
};

// The name of the timestamp counter.
extern NS::String* const CommonCounterTimestamp;

// The counter set is stored as a raw pointer; by default there is shared storage and a sample
// count of 0.
class CounterSampleBufferDescriptor : public NS::Referencing<CounterSampleBufferDescriptor> {
public:
    static CounterSampleBufferDescriptor* alloc();
    CounterSampleBufferDescriptor* init() { return this; }
    void setCounterSet(const CounterSet* value) { set = value; }
    void setStorageMode(StorageMode value) { mode = value; }
    void setSampleCount(NS::UInteger value) { count = value; }

    const CounterSet* counterSet() const { return set; }
    StorageMode storageMode() const { return mode; }
    NS::UInteger sampleCount() const { return count; }

private:
    CounterSampleBufferDescriptor() = default;
    const CounterSet* set = nullptr;
    StorageMode mode = StorageModeShared;
    NS::UInteger count = 0;
};

// The sample vector is sized once at construction and never grows, so sampleCount() is that size.
// The mutex lets writeSample run at GPU completion while resolveCounterRange reads from another
// thread.
class CounterSampleBuffer : public NS::Referencing<CounterSampleBuffer> {
public:
    // The samples of the range as 64-bit values; autoreleased; null past the
    // buffer's end.
    NS::Data* resolveCounterRange(NS::Range range);
    NS::UInteger sampleCount() const { return samples.size(); }

    explicit CounterSampleBuffer(NS::UInteger sampleCount);
    // Written when the stand-in GPU completes work that samples.
    void writeSample(NS::UInteger index, uint64_t value);

private:
    mutable std::mutex mutex;
    std::vector<uint64_t> samples;
};

} // namespace MTL
