/*
 * Enumerates the Metal GPUs once at construction so their names can be listed, and builds devices
 * on demand. createDevice returns a device only when a Metal device was actually obtained, and
 * null otherwise. CreateMetalInterface is the factory entry point.
 */
#include "metal_device.h"
#include "sorvo_metal/metal.h"

namespace sorvo {

MetalInterface::MetalInterface() {
    AutoreleaseScope scope;
    capabilities.shaderFormat = RenderShaderFormat::METAL;
    // CopyAllDevices returns a +1 array, hence the release below; a null array leaves the name
    // list empty.
    NS::Array* devices = MTL::CopyAllDevices();
    for (NS::UInteger i = 0; devices != nullptr && i < devices->count(); i++) {
        deviceNames.emplace_back(devices->object<MTL::Device>(i)->name()->utf8String());
    }
    if (devices != nullptr) {
        devices->release();
    }
}

std::unique_ptr<RenderDevice> MetalInterface::createDevice(const std::string& preferredDeviceName) {
    auto device = std::make_unique<MetalDevice>(this, preferredDeviceName);
    if (device->mtl == nullptr) {
        return nullptr;
    }
    return device;
}

const std::vector<std::string>& MetalInterface::getDeviceNames() const { return deviceNames; }

const RenderInterfaceCapabilities& MetalInterface::getCapabilities() const { return capabilities; }

std::unique_ptr<RenderInterface> CreateMetalInterface() { return std::make_unique<MetalInterface>(); }

} // namespace sorvo
