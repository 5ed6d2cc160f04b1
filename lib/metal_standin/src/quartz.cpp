/*
 * Hands out drawables from a layer and records what was handed out and what was presented.
 * MetalLayer keeps its device, pixel format, size, sync flag and availability under one mutex.
 * nextDrawable builds a render-target texture from these and wraps it in a MetalDrawable with a
 * fresh serial. The drawable retains its layer and owns its texture, and present() reports the
 * serial back to that layer, so drawablesHandedOut can be compared with presentedDrawables.
 */
#include "metal_standin/quartz.h"

#include <algorithm>

#include "metal_standin/standin.h"

namespace CA {

// The layer is retained here and the texture is taken as given; the destructor releases both.
MetalDrawable::MetalDrawable(MetalLayer* layer, MTL::Texture* texture, uint64_t serial)
    : serial(serial), owner(layer->retain()), drawableTexture(texture) {}

MetalDrawable::~MetalDrawable() {
    drawableTexture->release();
    owner->release();
}

void MetalDrawable::present() { owner->recordPresent(serial); }

MetalLayer* MetalLayer::layer() { return (new MetalLayer())->autorelease(); }

MetalLayer::~MetalLayer() {
    if (layerDevice != nullptr) {
        layerDevice->release();
    }
}

void MetalLayer::setDevice(MTL::Device* device) {
    std::lock_guard lock(mutex);
    if (device != nullptr) {
        // Retaining before releasing keeps the device alive when the same device is set again.
        device->retain();
    }
    if (layerDevice != nullptr) {
        layerDevice->release();
    }
    layerDevice = device;
}

MTL::Device* MetalLayer::device() const {
    std::lock_guard lock(mutex);
    return layerDevice;
}

void MetalLayer::setPixelFormat(MTL::PixelFormat value) {
    std::lock_guard lock(mutex);
    format = value;
}

MTL::PixelFormat MetalLayer::pixelFormat() const {
    std::lock_guard lock(mutex);
    return format;
}

void MetalLayer::setDrawableSize(CGSize value) {
    std::lock_guard lock(mutex);
    size = value;
    // Counts every call, even one that repeats the current size.
    sizeChanges++;
}

CGSize MetalLayer::drawableSize() const {
    std::lock_guard lock(mutex);
    return size;
}

int MetalLayer::drawableSizeChanges() const {
    std::lock_guard lock(mutex);
    return sizeChanges;
}

void MetalLayer::setDisplaySyncEnabled(bool enabled) {
    std::lock_guard lock(mutex);
    displaySync = enabled;
}

bool MetalLayer::displaySyncEnabled() const {
    std::lock_guard lock(mutex);
    return displaySync;
}

void MetalLayer::setDrawablesAvailable(bool value) {
    std::lock_guard lock(mutex);
    available = value;
}

MetalDrawable* MetalLayer::nextDrawable() {
    MTL::TextureSettings settings;
    uint64_t serial = 0;
    MTL::Device* device = nullptr;
    {
        std::lock_guard lock(mutex);
        // Unavailability returns nullptr without reporting misuse, unlike the checks below.
        if (!available) {
            return nullptr;
        }
        // A size below one pixel in either dimension is refused.
        if (layerDevice == nullptr || size.width < 1.0 || size.height < 1.0) {
            metal_standin::reportMisuse("nextDrawable on a layer without a device or a drawable size");
            return nullptr;
        }
        settings.pixelFormat = format;
        // Fractional sizes are truncated, so 800.7 by 600.2 gives an 800 by 600 texture.
        settings.width = NS::UInteger(size.width);
        settings.height = NS::UInteger(size.height);
        settings.usage = MTL::TextureUsageRenderTarget;
        // Serials rise by one per drawable, and each serial is recorded as handed out before its
        // texture exists.
        serial = nextSerial++;
        handedOut.push_back(serial);
        device = layerDevice;
    }
    // The texture is made after the lock is dropped, using the device pointer copied inside the
    // lock.
    auto* texture = new MTL::Texture(device, settings, device->nextResourceID());
    return (new MetalDrawable(this, texture, serial))->autorelease();
}

std::vector<uint64_t> MetalLayer::drawablesHandedOut() const {
    std::lock_guard lock(mutex);
    // Returns a copy, so callers can read it while other threads keep recording.
    return handedOut;
}

std::vector<uint64_t> MetalLayer::presentedDrawables() const {
    std::lock_guard lock(mutex);
    return presented;
}

void MetalLayer::recordPresent(uint64_t serial) {
    std::lock_guard lock(mutex);
    presented.push_back(serial);
}

} // namespace CA
