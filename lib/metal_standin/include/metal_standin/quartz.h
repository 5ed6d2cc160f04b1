#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "metal_standin/mtl_device.h"

// The QuartzCore subset: a Metal layer and its drawables.
struct CGSize {
    double width = 0.0;
    double height = 0.0;
};

namespace CA {

class MetalLayer;

class MetalDrawable : public NS::Referencing<MetalDrawable> {
public:
    MTL::Texture* texture() const { return drawableTexture; }
    void present();
    MetalLayer* layer() const { return owner; }

    MetalDrawable(MetalLayer* layer, MTL::Texture* texture, uint64_t serial);
    ~MetalDrawable() override;
    const uint64_t serial;

private:
    MetalLayer* owner = nullptr;
    MTL::Texture* drawableTexture = nullptr;
};

class MetalLayer : public NS::Referencing<MetalLayer> {
public:
    // Autoreleased.
    static MetalLayer* layer();
    void setDevice(MTL::Device* device);
    MTL::Device* device() const;
    void setPixelFormat(MTL::PixelFormat format);
    MTL::PixelFormat pixelFormat() const;
    void setDrawableSize(CGSize size);
    CGSize drawableSize() const;
    void setDisplaySyncEnabled(bool enabled);
    bool displaySyncEnabled() const;
    // Autoreleased; null when no drawable is free (see setDrawablesAvailable).
    MetalDrawable* nextDrawable();

    ~MetalLayer() override;
    // Stand-in controls and read-back.
    void setDrawablesAvailable(bool available);
    // Serial numbers of the drawables handed out and of those presented, in
    // order.
    std::vector<uint64_t> drawablesHandedOut() const;
    std::vector<uint64_t> presentedDrawables() const;
    // How many times setDrawableSize was called.
    int drawableSizeChanges() const;
    void recordPresent(uint64_t serial);

private:
    MetalLayer() = default;
    mutable std::mutex mutex;
    MTL::Device* layerDevice = nullptr;
    MTL::PixelFormat format = MTL::PixelFormatBGRA8Unorm;
    CGSize size;
    int sizeChanges = 0;
    bool displaySync = true;
    bool available = true;
    uint64_t nextSerial = 1;
    std::vector<uint64_t> handedOut;
    std::vector<uint64_t> presented;
};

} // namespace CA
