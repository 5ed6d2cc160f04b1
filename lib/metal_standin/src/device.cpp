/*
 * Device keeps its own copy of a GpuProfile and answers capability queries from it, some only
 * after answers() confirms the profile does not list that selector as unanswered. Each new...
 * method records the call in calls and lets metal_standin::takeFailure force a failure by name.
 * Most then check their arguments against the profile, and either return a fresh object or return
 * null, setting an NS::Error through fail where the signature takes one. Buffers, textures and
 * samplers draw ids from one atomic counter. The file also lists system devices and keeps a
 * mutex-guarded CaptureManager that allows one capture at a time.
 */
#include <algorithm>
#include <bit>

#include "library_parsing.h"
#include "metal_standin/standin.h"
#include "validation.h"

namespace MTL {

namespace {

// Relies on every SEL coming from sel_registerName, whose value is the address of an interned
// std::string, so the name can be read back from it.
const std::string& selectorName(SEL selector) { return *reinterpret_cast<const std::string*>(selector); }

// Always returns null so callers can return its result. The error is written only when the caller
// passed somewhere to put it, and NS::Error::make autoreleases it, so a pool must be active on the
// thread.
NS::Error* fail(NS::Error** error, const std::string& description) {
    if (error != nullptr) {
        *error = NS::Error::make(description);
    }
    return nullptr;
}

} // namespace

Device::Device(const metal_standin::GpuProfile& profile)
    : gpuProfile(std::make_unique<metal_standin::GpuProfile>(profile)),
      commandProcessor(std::make_unique<metal_standin::Gpu>()),
      deviceName(NS::String::alloc()->init(profile.name.c_str(), NS::UTF8StringEncoding)) {
    // A statistics set first, so that finding the timestamp set takes a search.
    std::vector<NS::Object*> sets = {new CounterSet("statistic", {"vertexInvocations", "fragmentInvocations"})};
    if (profile.timestampCounters) {
        sets.push_back(new CounterSet("timestamp", {CommonCounterTimestamp->utf8String()}));
    }
    // NS::Array::make retains each set, so releasing the creation references below leaves the
    // array as their only owner. The destructor's release of the array then frees them.
    counterSetList = NS::Array::make(sets);
    for (NS::Object* set : sets) {
        set->release();
    }
}

// The array and name are reference counted and released by hand; the profile and command processor
// are unique_ptrs.
Device::~Device() {
    commandProcessor.reset();
    counterSetList->release();
    deviceName->release();
}

// Every selector is answered except those whose names the profile lists in unansweredSelectors.
bool Device::respondsToSelector(SEL selector) const {
    return gpuProfile->unansweredSelectors.count(selectorName(selector)) == 0;
}

namespace {

// Asking a GPU a question it does not answer is an error in Objective-C.
bool answers(const Device* device, const char* selector) {
    // An unanswered query is reported as misuse and returns false, so the calling query reports
    // false without reading the profile.
    if (!device->respondsToSelector(sel_registerName(selector))) {
        metal_standin::reportMisuse(std::string("message not understood by the GPU: ") + selector);
        return false;
    }
    return true;
}

} // namespace

DeviceLocation Device::location() const { return gpuProfile->location; }

uint64_t Device::registryID() const { return gpuProfile->registryID; }

uint64_t Device::recommendedMaxWorkingSetSize() const { return gpuProfile->recommendedMaxWorkingSetSize; }

bool Device::hasUnifiedMemory() const { return gpuProfile->unifiedMemory; }

bool Device::supportsFamily(GPUFamily family) const {
    return answers(this, "supportsFamily:") && gpuProfile->families.count(family) != 0;
}

bool Device::programmableSamplePositionsSupported() const {
    return answers(this, "areProgrammableSamplePositionsSupported") && gpuProfile->programmableSamplePositions;
}

ArgumentBuffersTier Device::argumentBuffersSupport() const { return gpuProfile->argumentBuffersTier; }

bool Device::supportsTextureSampleCount(NS::UInteger sampleCount) const {
    // The count must be a power of two with its bit set in the textureSampleCounts mask. With mask
    // 0b0101 (counts 1 and 4), 4 passes, while 3 is rejected by has_single_bit even though 3 &
    // 0b0101 is nonzero.
    return answers(this, "supportsTextureSampleCount:") && std::has_single_bit(sampleCount) &&
           (gpuProfile->textureSampleCounts & sampleCount) != 0;
}

bool Device::supportsCounterSampling(CounterSamplingPoint samplingPoint) const {
    return answers(this, "supportsCounterSampling:") && gpuProfile->counterSamplingPoints.count(samplingPoint) != 0;
}

// The pixel format is ignored; every format gets the profile's single alignment.
NS::UInteger Device::minimumLinearTextureAlignmentForPixelFormat(PixelFormat) const {
    return gpuProfile->minimumLinearTextureAlignment;
}

// Ids are the counter's previous value plus 0x1000. The relaxed atomic add still hands each caller
// a distinct value across threads.
uint64_t Device::nextResourceID() { return 0x1000 + resourceCounter.fetch_add(1, std::memory_order_relaxed); }

Library* Device::newLibrary(const NS::String* source, const CompileOptions*, NS::Error** error) {
    calls.record({"newLibraryWithSource", {}, {}, {}, {}});
    std::map<std::string, FunctionType> functions;
    std::map<std::string, TextureArguments> textures;
    // A null source is scanned as an empty string. A forced failure and a source for which
    // scanLibrarySource returns false report the same message.
    if (metal_standin::takeFailure("newLibraryWithSource") ||
        !metal_standin::scanLibrarySource(source != nullptr ? source->utf8String() : "", &functions, &textures)) {
        fail(error, "program_source: error: the source declares no function");
        return nullptr;
    }
    return new Library(this, std::move(functions), std::move(textures));
}

Library* Device::newLibrary(dispatch_data_t data, NS::Error** error) {
    calls.record({"newLibraryWithData", {}, {}, {}, {}});
    size_t size = 0;
    // The bytes are borrowed from the dispatch data, not copied here; parseLibraryBlob gets a null
    // pointer and size 0 when data is null.
    const void* bytes = data != nullptr ? dispatch_data_standin_bytes(data, &size) : nullptr;
    std::map<std::string, FunctionType> functions;
    if (metal_standin::takeFailure("newLibraryWithData") || !metal_standin::parseLibraryBlob(bytes, size, &functions)) {
        fail(error, "Invalid library file");
        return nullptr;
    }
    // The parsed data fills only function types, so the library gets an empty texture-argument
    // map.
    return new Library(this, std::move(functions), {});
}

ComputePipelineState* Device::newComputePipelineState(const Function* function, NS::Error** error) {
    calls.record({"newComputePipelineState", {function}, {}, {}, {}});
    // Only a kernel function can back a compute pipeline; a null function fails with the same
    // message.
    if (metal_standin::takeFailure("newComputePipelineState") || function == nullptr ||
        function->functionType() != FunctionTypeKernel) {
        fail(error, "Compute function is not a kernel function");
        return nullptr;
    }
    return new ComputePipelineState(function, "");
}

ComputePipelineState* Device::newComputePipelineState(const ComputePipelineDescriptor* descriptor, PipelineOption,
                                                      AutoreleasedComputePipelineReflection*, NS::Error** error) {
    calls.record({"newComputePipelineState", {descriptor->computeFunction()}, {}, {}, {}});
    const Function* function = descriptor->computeFunction();
    if (metal_standin::takeFailure("newComputePipelineState") || function == nullptr ||
        function->functionType() != FunctionTypeKernel) {
        fail(error, "Compute function is not a kernel function");
        return nullptr;
    }
    // Unlike the function overload, this state takes the descriptor's label.
    return new ComputePipelineState(function, descriptor->labelText());
}

RenderPipelineState* Device::newRenderPipelineState(const RenderPipelineDescriptor* descriptor, NS::Error** error) {
    // The settings are taken as one value, so later changes to the descriptor reach neither the
    // checks nor the new state.
    const RenderPipelineSettings settings = descriptor->snapshot();
    calls.record({"newRenderPipelineState", {settings.vertexFunction, settings.fragmentFunction}, {}, {}, {}});
    if (metal_standin::takeFailure("newRenderPipelineState")) {
        fail(error, "Render pipeline state could not be made");
        return nullptr;
    }
    if (settings.vertexFunction == nullptr || settings.vertexFunction->functionType() != FunctionTypeVertex) {
        fail(error, "No valid vertex function set");
        return nullptr;
    }
    // A fragment function is optional, but if present it must be of fragment type.
    if (settings.fragmentFunction != nullptr && settings.fragmentFunction->functionType() != FunctionTypeFragment) {
        fail(error, "Fragment function is not a fragment function");
        return nullptr;
    }
    // Attribute checks run only when a vertex descriptor was set. Attributes with
    // VertexFormatInvalid are skipped; every other attribute must name a buffer index below
    // BufferArgumentEntries.
    for (NS::UInteger i = 0; settings.hasVertexDescriptor && i < settings.attributes.size(); i++) {
        const VertexAttributeSettings& attribute = settings.attributes[i];
        if (attribute.format != VertexFormatInvalid && attribute.bufferIndex >= metal_standin::BufferArgumentEntries) {
            fail(error, "Vertex attribute " + std::to_string(i) + ": bufferIndex(" +
                            std::to_string(attribute.bufferIndex) + ") must be < " +
                            std::to_string(metal_standin::BufferArgumentEntries));
            return nullptr;
        }
    }
    // Same power-of-two and profile-mask rule as supportsTextureSampleCount, but without the
    // answers check.
    if (!std::has_single_bit(settings.rasterSampleCount) ||
        (gpuProfile->textureSampleCounts & settings.rasterSampleCount) == 0) {
        fail(error, "Raster sample count is not supported by the device");
        return nullptr;
    }
    return new RenderPipelineState(settings);
}

DepthStencilState* Device::newDepthStencilState(const DepthStencilDescriptor* descriptor) {
    calls.record({"newDepthStencilState", {}, {}, {}, {}});
    // There is no error argument, so failure shows only as null.
    if (metal_standin::takeFailure("newDepthStencilState")) {
        return nullptr;
    }
    return new DepthStencilState(descriptor->settings);
}

Buffer* Device::newBuffer(NS::UInteger length, ResourceOptions options) {
    calls.record({"newBuffer", {}, {int64_t(length), int64_t(options)}, {}, {}});
    // A zero length gives null, as a forced failure does.
    if (metal_standin::takeFailure("newBuffer") || length == 0) {
        return nullptr;
    }
    // For id 0x1000, id << 32 gives the address 0x100000000000.
    const uint64_t id = nextResourceID();
    // GPU addresses a page apart per buffer id, far above anything small.
    return new Buffer(this, length, options, (id << 32));
}

Texture* Device::newTexture(const TextureDescriptor* descriptor) {
    const TextureSettings& settings = descriptor->settings;
    calls.record({"newTexture", {}, {int64_t(settings.width), int64_t(settings.height)}, {}, {}});
    if (metal_standin::takeFailure("newTexture")) {
        return nullptr;
    }
    // A multisample type needs sampleCount above 1. Any other type needs exactly 1, because
    // has_single_bit also rejects 0.
    const bool multisampleType =
        settings.textureType == TextureType2DMultisample || settings.textureType == TextureType2DMultisampleArray;
    // For 256x128x1, largest is 256 and bit_width is 9, so 1 to 9 mip levels pass, one per halving
    // down to 1x1.
    const NS::UInteger largest = std::max({settings.width, settings.height, settings.depth});
    if (settings.width == 0 || settings.height == 0 || settings.depth == 0 || settings.arrayLength == 0 ||
        settings.mipmapLevelCount == 0 || settings.mipmapLevelCount > NS::UInteger(std::bit_width(largest)) ||
        multisampleType != (settings.sampleCount > 1) || !std::has_single_bit(settings.sampleCount) ||
        (gpuProfile->textureSampleCounts & settings.sampleCount) == 0 || settings.pixelFormat == PixelFormatInvalid) {
        // Invalid descriptors are reported as misuse rather than through an error, since this
        // method has no error argument.
        metal_standin::reportMisuse("newTexture: the descriptor describes no valid texture");
        return nullptr;
    }
    return new Texture(this, settings, nextResourceID());
}

SamplerState* Device::newSamplerState(const SamplerDescriptor* descriptor) {
    calls.record({"newSamplerState", {}, {}, {}, {}});
    if (metal_standin::takeFailure("newSamplerState")) {
        return nullptr;
    }
    return new SamplerState(descriptor->settings, nextResourceID());
}

CommandQueue* Device::newCommandQueue() {
    calls.record({"newCommandQueue", {}, {}, {}, {}});
    return metal_standin::takeFailure("newCommandQueue") ? nullptr : new CommandQueue(this);
}

Fence* Device::newFence() {
    calls.record({"newFence", {}, {}, {}, {}});
    return metal_standin::takeFailure("newFence") ? nullptr : new Fence();
}

Event* Device::newEvent() {
    calls.record({"newEvent", {}, {}, {}, {}});
    return metal_standin::takeFailure("newEvent") ? nullptr : new Event();
}

ArgumentEncoder* Device::newArgumentEncoder(const NS::Array* arguments) {
    calls.record({"newArgumentEncoder", {}, {}, {}, {}});
    if (metal_standin::takeFailure("newArgumentEncoder") || arguments == nullptr) {
        return nullptr;
    }
    std::vector<ArgumentEncoder::Argument> copies;
    // Every argument index belongs to one argument; an array argument takes
    // as many indices as it has elements.
    std::set<NS::UInteger> indices;
    for (NS::UInteger i = 0; i < arguments->count(); i++) {
        const auto* argument = arguments->object<ArgumentDescriptor>(i);
        // Each descriptor's fields are copied, so the encoder keeps no reference to the array or
        // its descriptors.
        copies.push_back({argument->dataType(), argument->index(), argument->arrayLength(), argument->textureType()});
        // An arrayLength of 0 still claims its base index. Index 2 with arrayLength 3 claims 2, 3
        // and 4, so a later argument at 4 is reported. The report does not stop the loop, and the
        // encoder is still made.
        for (NS::UInteger e = 0; e < std::max<NS::UInteger>(argument->arrayLength(), 1); e++) {
            if (!indices.insert(argument->index() + e).second) {
                metal_standin::reportMisuse("newArgumentEncoder: two arguments at index " +
                                            std::to_string(argument->index() + e));
            }
        }
    }
    return new ArgumentEncoder(std::move(copies));
}

CounterSampleBuffer* Device::newCounterSampleBuffer(const CounterSampleBufferDescriptor* descriptor,
                                                    NS::Error** error) {
    calls.record({"newCounterSampleBuffer", {}, {}, {}, {}});
    bool ownSet = false;
    for (NS::UInteger i = 0; i < counterSetList->count(); i++) {
        // Sets are compared by address, so only a set from this device's own counterSetList
        // passes.
        ownSet = ownSet || counterSetList->object<CounterSet>(i) == descriptor->counterSet();
    }
    // A sample count of zero fails like a foreign set or a forced failure.
    if (metal_standin::takeFailure("newCounterSampleBuffer") || !ownSet || descriptor->sampleCount() == 0) {
        fail(error, "Counter sample buffer could not be made");
        return nullptr;
    }
    return new CounterSampleBuffer(descriptor->sampleCount());
}

ResidencySet* Device::newResidencySet(const ResidencySetDescriptor*, NS::Error** error) {
    calls.record({"newResidencySet", {}, {}, {}, {}});
    // The profile's residencySets flag decides support; without it every call fails.
    if (metal_standin::takeFailure("newResidencySet") || !gpuProfile->residencySets) {
        fail(error, "Residency sets are not supported");
        return nullptr;
    }
    return new ResidencySet();
}

NS::Array* CopyAllDevices() {
    std::vector<NS::Object*> devices;
    // Indices are walked from 0 until systemDevice returns null, so the first null ends the list.
    for (size_t i = 0; metal_standin::systemDevice(i) != nullptr; i++) {
        devices.push_back(metal_standin::systemDevice(i));
    }
    // Array::make retains each device and the array is not autoreleased, so the caller owns it.
    return NS::Array::make(devices);
}

Device* CreateSystemDefaultDevice() {
    // A negative defaultGpu means there is no default and the result is null. Otherwise the caller
    // gets a retained reference it must release.
    const int index = metal_standin::currentSystem().defaultGpu;
    Device* device = index >= 0 ? metal_standin::systemDevice(size_t(index)) : nullptr;
    return device != nullptr ? device->retain() : nullptr;
}

CaptureDescriptor* CaptureDescriptor::alloc() { return new CaptureDescriptor(); }

namespace {
// Made when the program starts, so that it is among the objects alive before
// any test counts them.
CaptureManager* const captureManager = CaptureManager::sharedCaptureManager();
} // namespace

CaptureManager* CaptureManager::sharedCaptureManager() {
    // The function-local static is built once, on the first call, and is never deleted.
    static CaptureManager* manager = new CaptureManager();
    return manager;
}

bool CaptureManager::startCapture(const CaptureDescriptor* descriptor, NS::Error** error) {
    std::lock_guard lock(mutex);
    // Only one capture runs at a time. Starting while capturing fails, as does a descriptor with
    // no capture object.
    if (metal_standin::takeFailure("captureStart") || capturing || descriptor->captureObject() == nullptr) {
        fail(error, "Capture could not start");
        return false;
    }
    target = descriptor->captureObject();
    capturing = true;
    return true;
}

void CaptureManager::stopCapture() {
    std::lock_guard lock(mutex);
    // Stopping leaves target set, so capturedObject still returns the last captured object
    // afterwards.
    capturing = false;
}

bool CaptureManager::isCapturing() const {
    std::lock_guard lock(mutex);
    return capturing;
}

const NS::Object* CaptureManager::capturedObject() const {
    std::lock_guard lock(mutex);
    return target;
}

} // namespace MTL
