/*
 * Wraps one Metal GPU as a render device. The constructor picks the GPU and fills its description
 * and capabilities. It also builds helpers that other Metal objects share: clear shader functions
 * and depth-stencil states, a compute pipeline from msaaResolve, a blit pass descriptor, an
 * optional residency set and a small null vertex buffer. Each create method hands the new object
 * this device, and descriptor-set layouts read capabilities.maxTextureSize from it. Clear pipeline
 * states are cached per attachment key behind one mutex, and the residency set with its resident
 * list behind another. The destructor releases each retained Metal object, the device last.
 */
#include "metal_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "metal_commands.h"
#include "metal_descriptors.h"
#include "metal_framebuffer.h"
#include "metal_pipelines.h"
#include "metal_resources.h"

namespace sorvo {

// Returns 0 whenever any step fails: no service with this registry id, no parent, no property, or
// data that is not at least four bytes long. The search starts at the service's parent and walks
// up through its ancestors.
uint32_t getRenderDeviceVendor(uint64_t registryID) {
    io_registry_entry_t entry = IOServiceGetMatchingService(kIOMainPortDefault, IORegistryEntryIDMatching(registryID));
    if (entry == 0) {
        return 0;
    }
    uint32_t vendor = 0;
    io_registry_entry_t parent = 0;
    if (IORegistryEntryGetParentEntry(entry, kIOServicePlane, &parent) == kIOReturnSuccess) {
        CFTypeRef property =
            IORegistryEntrySearchCFProperty(parent, kIOServicePlane, CFSTR("vendor-id"), kCFAllocatorDefault,
                                            kIORegistryIterateRecursively | kIORegistryIterateParents);
        if (property != nullptr) {
            // The id is the first four bytes of the data; a shorter value is
            // not read past its end.
            auto data = static_cast<CFDataRef>(property);
            if (CFGetTypeID(property) == CFDataGetTypeID() && CFDataGetLength(data) >= 4) {
                memcpy(&vendor, CFDataGetBytePtr(data), sizeof(vendor));
            }
            CFRelease(property);
        }
        // Both the parent and the entry are released on every path that obtained them.
        IOObjectRelease(parent);
    }
    IOObjectRelease(entry);
    return vendor;
}

// The key holds everything about the attachments that changes a clear pipeline, checked for every
// color slot up to RenderMaxRenderTargets. Two descriptors with equal attachments therefore share
// one cached state.
ClearPipelineKey createClearPipelineKey(const MTL::RenderPipelineDescriptor* pipelineDescriptor, bool depthClear,
                                        bool stencilClear) {
    ClearPipelineKey key;
    for (uint32_t i = 0; i < RenderMaxRenderTargets; i++) {
        const MTL::RenderPipelineColorAttachmentDescriptor* attachment =
            pipelineDescriptor->colorAttachments()->object(i);
        key.colorFormats[i] = attachment->pixelFormat();
        key.writeMasks[i] = attachment->writeMask();
    }
    key.depthFormat = pipelineDescriptor->depthAttachmentPixelFormat();
    key.stencilFormat = pipelineDescriptor->stencilAttachmentPixelFormat();
    key.sampleCount = pipelineDescriptor->rasterSampleCount();
    key.depthClear = depthClear;
    key.stencilClear = stencilClear;
    return key;
}

MetalDevice::MetalDevice(MetalInterface* renderInterface, const std::string& preferredDeviceName)
    : renderInterface(renderInterface) {
    AutoreleaseScope scope;

    // 1. The GPU of that name, else the system's default.
    NS::Array* devices = MTL::CopyAllDevices();
    // The name must match exactly. Only the chosen device is retained, because the copied array is
    // released right after.
    for (NS::UInteger i = 0; devices != nullptr && i < devices->count(); i++) {
        MTL::Device* candidate = devices->object<MTL::Device>(i);
        if (preferredDeviceName == candidate->name()->utf8String()) {
            mtl = candidate->retain();
            break;
        }
    }
    if (devices != nullptr) {
        devices->release();
    }
    if (mtl == nullptr) {
        mtl = MTL::CreateSystemDefaultDevice();
    }
    if (mtl == nullptr) {
        fprintf(stderr, "Unable to find a Metal device.\n");
        // On this path every other member keeps its default, so the device is left unusable.
        return;
    }

    // 2 to 4. Description.
    description.name = mtl->name()->utf8String();
    switch (mtl->location()) {
    case MTL::DeviceLocationBuiltIn: description.type = RenderDeviceType::INTEGRATED; break;
    case MTL::DeviceLocationSlot:
    case MTL::DeviceLocationExternal: description.type = RenderDeviceType::DISCRETE; break;
    default: description.type = RenderDeviceType::UNKNOWN; break;
    }
    description.driverVersion = 1;
    // A GPU in Apple family 1 is reported as APPLE without querying the registry. Other GPUs get
    // the vendor id from the registry, or 0.
    description.vendor = metalSupportsFamily(mtl, MTL::GPUFamilyApple1)
                             ? static_cast<uint32_t>(RenderDeviceVendor::APPLE)
                             : getRenderDeviceVendor(mtl->registryID());
    description.dedicatedVideoMemory = mtl->recommendedMaxWorkingSetSize();

    // 5. The counter set holding the GPU timestamp.
    NS::Array* counterSets = mtl->counterSets();
    // The outer loop ends as soon as a set holding the timestamp counter is retained, so only the
    // first such set is kept.
    for (NS::UInteger i = 0; counterSets != nullptr && i < counterSets->count() && timestampCounterSet == nullptr;
         i++) {
        MTL::CounterSet* set = counterSets->object<MTL::CounterSet>(i);
        NS::Array* counters = set->counters();
        for (NS::UInteger c = 0; c < counters->count(); c++) {
            if (counters->object<MTL::Counter>(c)->name()->isEqualToString(MTL::CommonCounterTimestamp)) {
                timestampCounterSet = set->retain();
                break;
            }
        }
    }

    // 6 to 8.
    createClearLibrary();
    createResolvePipeline();
    blitPassDescriptor = MTL::BlitPassDescriptor::alloc()->init();

    // 9 to 12.
    const long osMajorVersion = NS::ProcessInfo::processInfo()->operatingSystemVersion().majorVersion;
    // This has to come after the counter search, because timestampQueries reads
    // timestampCounterSet.
    fillCapabilities(osMajorVersion);
    const bool residencyWanted = osMajorVersion >= 15 && metalSupportsFamily(mtl, MTL::GPUFamilyApple6);
    // Metal 3 is only used together with tier-2 argument buffers. Descriptor sets rely on this:
    // with metal3 they never touch the encoder.
    argumentBuffersTier2 = mtl->argumentBuffersSupport() == MTL::ArgumentBuffersTier2;
    metal3 = argumentBuffersTier2 && metalSupportsFamily(mtl, MTL::GPUFamilyMetal3);

    // Without a residency set, residency falls back to the encoders'
    // declarations; that is no failure. The set comes before the device's own
    // buffer, so that every resource is its allocation for the whole of its
    // life.
    if (residencyWanted) {
        MTL::ResidencySetDescriptor* residencyDescriptor = MTL::ResidencySetDescriptor::alloc()->init();
        NS::Error* error = nullptr;
        // A null residencySet is accepted; addResource and removeResource check for it.
        residencySet = mtl->newResidencySet(residencyDescriptor, &error);
        residencyDescriptor->release();
    }
    nullVertexBuffer = createBuffer(RenderBufferDesc::DefaultBuffer(16, RenderBufferFlag::VERTEX));
}

void MetalDevice::fillCapabilities(long osMajorVersion) {
    const bool apple3 = metalSupportsFamily(mtl, MTL::GPUFamilyApple3);
    // Apple family 3 or later gets 16384, and other GPUs get 8192. Descriptor-set layouts also use
    // this as the length of boundless arrays.
    capabilities.maxTextureSize = apple3 ? 16384 : 8192;
    capabilities.sampleLocations =
        metalAnswers(mtl, "areProgrammableSamplePositionsSupported") && mtl->programmableSamplePositionsSupported();
    capabilities.resolveModes = true;
    capabilities.scalarBlockLayout = true;
    capabilities.presentWait = true;
    capabilities.descriptorIndexing = true;
    capabilities.samplerMirrorClampToEdge = true;
    capabilities.independentBlend = true;
    // Device memory above 512 MiB; equal is not enough.
    capabilities.preferHDR = mtl->recommendedMaxWorkingSetSize() > 0x20000000ull;
    capabilities.uma = mtl->hasUnifiedMemory();
    capabilities.umaCoherent = capabilities.uma;
    capabilities.timestampQueries = timestampCounterSet != nullptr;
    capabilities.displayTiming = osMajorVersion > 11;
    // Device addresses need both OS major version 13 or later and Apple family 3.
    capabilities.bufferDeviceAddress = osMajorVersion >= 13 && apple3;
}

void MetalDevice::createClearLibrary() {
    NS::Error* error = nullptr;
    MTL::Library* library = mtl->newLibrary(metalString(MetalClearShaderSource), nullptr, &error);
    // If compilation fails, the three clear functions stay null, but the depth-stencil states
    // below are still built.
    if (library == nullptr) {
        fprintf(stderr, "Error: %s\n",
                error != nullptr ? error->localizedDescription()->utf8String() : "no clear library");
    } else {
        clearVertexFunction = library->newFunction(metalString("clearVert"));
        clearColorFunction = library->newFunction(metalString("clearColorFrag"));
        clearDepthFunction = library->newFunction(metalString("clearDepthFrag"));
        library->release();
    }

    MTL::StencilDescriptor* stencil = MTL::StencilDescriptor::alloc()->init();
    stencil->setDepthStencilPassOperation(MTL::StencilOperationReplace);
    stencil->setStencilCompareFunction(MTL::CompareFunctionAlways);
    stencil->setWriteMask(0xFFFFFFFF);
    // One descriptor is reused and changed step by step, so the order matters. Color clears get
    // always-pass with no depth write. Depth clears add depth write. Depth-stencil clears add
    // stencil replace on both faces. Stencil clears keep the stencil but turn depth write off
    // again.
    MTL::DepthStencilDescriptor* depthStencil = MTL::DepthStencilDescriptor::alloc()->init();
    depthStencil->setDepthCompareFunction(MTL::CompareFunctionAlways);
    colorClearDepthState = mtl->newDepthStencilState(depthStencil);
    depthStencil->setDepthWriteEnabled(true);
    depthStencil->setDepthCompareFunction(MTL::CompareFunctionAlways);
    depthClearState = mtl->newDepthStencilState(depthStencil);
    depthStencil->setFrontFaceStencil(stencil);
    depthStencil->setBackFaceStencil(stencil);
    depthStencilClearState = mtl->newDepthStencilState(depthStencil);
    depthStencil->setDepthWriteEnabled(false);
    stencilClearState = mtl->newDepthStencilState(depthStencil);
    if (colorClearDepthState == nullptr || depthClearState == nullptr || depthStencilClearState == nullptr ||
        stencilClearState == nullptr) {
        printMetalFailure("MTLDevice newDepthStencilStateWithDescriptor:");
    }
    depthStencil->release();
    stencil->release();
}

void MetalDevice::createResolvePipeline() {
    NS::Error* error = nullptr;
    MTL::Library* library = mtl->newLibrary(metalString(MetalResolveShaderSource), nullptr, &error);
    // If the library fails, no resolve pipeline exists and resolveComputePipelineState stays null.
    if (library == nullptr) {
        printMetalFailure("MTLDevice newLibraryWithSource:", error);
        return;
    }
    MTL::Function* function = library->newFunction(metalString("msaaResolve"));
    resolveComputePipelineState = mtl->newComputePipelineState(function, &error);
    if (resolveComputePipelineState == nullptr) {
        printMetalFailure("MTLDevice newComputePipelineStateWithFunction:", error);
    }
    if (function != nullptr) {
        function->release();
    }
    library->release();
}

MetalDevice::~MetalDevice() {
    AutoreleaseScope scope;
    // The null vertex buffer is destroyed first, while the residency set and the device it was
    // made against still exist.
    nullVertexBuffer.reset();
    if (timestampCounterSet != nullptr) {
        timestampCounterSet->release();
    }
    for (auto& [key, state] : clearPipelines) {
        state->release();
    }
    for (NS::Object* object : std::initializer_list<NS::Object*>{
             resolveComputePipelineState, clearVertexFunction, clearColorFunction, clearDepthFunction, depthClearState,
             stencilClearState, depthStencilClearState, colorClearDepthState, blitPassDescriptor}) {
        if (object != nullptr) {
            object->release();
        }
    }
    // The residency set ends residency before it is released.
    if (residencySet != nullptr) {
        residencySet->endResidency();
        residencySet->release();
    }
    if (mtl != nullptr) {
        mtl->release();
    }
}

void MetalDevice::addResource(const MTL::Resource* resource, bool keepResident) {
    // There is nothing to do when the resource is null, or when it needs no keeping and no
    // residency set exists.
    if (resource == nullptr || (!keepResident && residencySet == nullptr)) {
        return;
    }
    std::lock_guard lock(residencyMutex);
    if (residencySet != nullptr) {
        residencySet->addAllocation(resource);
        // The set is committed after each change, so an addition takes effect right away.
        residencySet->commit();
    }
    if (keepResident) {
        residentResources.push_back(resource);
    }
}

void MetalDevice::removeResource(const MTL::Resource* resource, bool keepResident) {
    if (resource == nullptr || (!keepResident && residencySet == nullptr)) {
        return;
    }
    std::lock_guard lock(residencyMutex);
    if (residencySet != nullptr) {
        residencySet->removeAllocation(resource);
        residencySet->commit();
    }
    if (keepResident) {
        // Only the first matching entry is erased, so a resource added twice has to be removed
        // twice.
        auto found = std::find(residentResources.begin(), residentResources.end(), resource);
        if (found != residentResources.end()) {
            residentResources.erase(found);
        }
    }
}

MTL::RenderPipelineState*
MetalDevice::getOrCreateClearRenderPipelineState(const MTL::RenderPipelineDescriptor* descriptor, bool depthClear,
                                                 bool stencilClear) {
    // The key is built before taking the lock. The lookup and the creation then happen under one
    // lock, so two threads cannot both create a state for the same key.
    const ClearPipelineKey key = createClearPipelineKey(descriptor, depthClear, stencilClear);
    std::lock_guard lock(clearPipelineMutex);
    auto found = clearPipelines.find(key);
    if (found != clearPipelines.end()) {
        return found->second;
    }
    NS::Error* error = nullptr;
    MTL::RenderPipelineState* state = mtl->newRenderPipelineState(descriptor, &error);
    if (state == nullptr) {
        fprintf(stderr, "Failed to create render pipeline state: %s\n",
                error != nullptr ? error->localizedDescription()->utf8String() : "no error given");
        // A failure is not cached, so the next call with this key tries again.
        return nullptr;
    }
    clearPipelines.emplace(key, state);
    return state;
}

std::unique_ptr<RenderDescriptorSet> MetalDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    return std::make_unique<MetalDescriptorSet>(this, desc);
}

std::unique_ptr<RenderShader> MetalDevice::createShader(const void* data, uint64_t size, const char* entryPointName,
                                                        RenderShaderFormat format) {
    return std::make_unique<MetalShader>(this, data, size, entryPointName, format);
}

std::unique_ptr<RenderSampler> MetalDevice::createSampler(const RenderSamplerDesc& desc) {
    return std::make_unique<MetalSampler>(this, desc);
}

std::unique_ptr<RenderPipeline> MetalDevice::createComputePipeline(const RenderComputePipelineDesc& desc) {
    return std::make_unique<MetalComputePipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> MetalDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    return std::make_unique<MetalGraphicsPipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> MetalDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc&,
                                                                      const RenderPipeline*) {
    return nullptr;
}

std::unique_ptr<RenderCommandQueue> MetalDevice::createCommandQueue(RenderCommandListType type) {
    return std::make_unique<MetalCommandQueue>(this, type);
}

std::unique_ptr<RenderBuffer> MetalDevice::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<MetalBuffer>(this, nullptr, desc);
}

std::unique_ptr<RenderTexture> MetalDevice::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<MetalTexture>(this, nullptr, desc);
}

std::unique_ptr<RenderAccelerationStructure>
MetalDevice::createAccelerationStructure(const RenderAccelerationStructureDesc& desc) {
    return std::make_unique<MetalAccelerationStructure>(this, desc);
}

std::unique_ptr<RenderPool> MetalDevice::createPool(const RenderPoolDesc& desc) {
    return std::make_unique<MetalPool>(this, desc);
}

std::unique_ptr<RenderPipelineLayout> MetalDevice::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    return std::make_unique<MetalPipelineLayout>(this, desc);
}

std::unique_ptr<RenderCommandFence> MetalDevice::createCommandFence() {
    return std::make_unique<MetalCommandFence>(this);
}

std::unique_ptr<RenderCommandSemaphore> MetalDevice::createCommandSemaphore() {
    return std::make_unique<MetalCommandSemaphore>(this);
}

std::unique_ptr<RenderFramebuffer> MetalDevice::createFramebuffer(const RenderFramebufferDesc& desc) {
    return std::make_unique<MetalFramebuffer>(this, desc);
}

std::unique_ptr<RenderQueryPool> MetalDevice::createQueryPool(uint32_t queryCount) {
    return std::make_unique<MetalQueryPool>(this, queryCount);
}

void MetalDevice::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo&, const RenderBottomLevelASMesh*, uint32_t,
                                            bool, bool) {}

void MetalDevice::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo&, const RenderTopLevelASInstance*, uint32_t, bool,
                                         bool) {}

void MetalDevice::setShaderBindingTableInfo(RenderShaderBindingTableInfo&, const RenderShaderBindingGroups&,
                                            const RenderPipeline*, RenderDescriptorSet**, uint32_t) {}

const RenderDeviceCapabilities& MetalDevice::getCapabilities() const { return capabilities; }

const RenderDeviceDescription& MetalDevice::getDescription() const { return description; }

uint32_t MetalDevice::getSampleCountsSupported(RenderFormat) const {
    if (!metalAnswers(mtl, "supportsTextureSampleCount:")) {
        return 0;
    }
    uint32_t mask = 0;
    // The counts tried are 1, 2, 4 up to 64, and each supported count sets its own bit. For
    // example, support for 1, 2, 4 and 8 gives 15. A device that cannot answer the query gives 0.
    for (uint32_t count = 1; count <= 64; count *= 2) {
        mask |= mtl->supportsTextureSampleCount(count) ? count : 0;
    }
    return mask;
}

bool MetalDevice::beginCapture() {
    AutoreleaseScope scope;
    MTL::CaptureDescriptor* descriptor = MTL::CaptureDescriptor::alloc()->init();
    descriptor->setCaptureObject(mtl);
    NS::Error* error = nullptr;
    // A failed start is printed; the method returns true either way.
    if (!MTL::CaptureManager::sharedCaptureManager()->startCapture(descriptor, &error)) {
        printMetalFailure("MTLCaptureManager startCaptureWithDescriptor:", error);
    }
    descriptor->release();
    return true;
}

bool MetalDevice::endCapture() {
    AutoreleaseScope scope;
    // This stops whatever capture the shared capture manager is running.
    MTL::CaptureManager::sharedCaptureManager()->stopCapture();
    return true;
}

} // namespace sorvo
