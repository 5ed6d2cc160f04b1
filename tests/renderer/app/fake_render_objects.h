#pragma once
// Hardware-interface stand-ins for what the application's tests cannot get
// from lavapipe: an interface without devices, and a swap chain that only has
// a size.

#include <string>
#include <vector>

#include "sorvo/render_interface.h"

namespace Vesk::test {

class DevicelessInterface : public sorvo::RenderInterface {
public:
    std::unique_ptr<sorvo::RenderDevice> createDevice(const std::string&) override { return nullptr; }
    const std::vector<std::string>& getDeviceNames() const override { return names; }
    const sorvo::RenderInterfaceCapabilities& getCapabilities() const override { return capabilities; }

private:
    // Stays empty, with default capabilities.
    std::vector<std::string> names;
    sorvo::RenderInterfaceCapabilities capabilities;
};

class SizedSwapChain : public sorvo::RenderSwapChain {
public:
    SizedSwapChain(uint32_t width, uint32_t height) : width(width), height(height) {}
    bool present(uint32_t, sorvo::RenderCommandSemaphore**, uint32_t) override { return true; }
    void wait() override {}
    bool resize() override { return true; }
    bool needsResize() const override { return false; }
    void setVsyncEnabled(bool) override {}
    bool isVsyncEnabled() const override { return false; }
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    sorvo::RenderTexture* getTexture(uint32_t) override { return nullptr; }
    uint32_t getTextureCount() const override { return 0; }
    // Always fails, so no image index is ever handed out; getTexture returning null and a texture
    // count of 0 match that.
    bool acquireTexture(sorvo::RenderCommandSemaphore*, uint32_t*) override { return false; }
    sorvo::RenderWindow getWindow() const override { return {}; }
    // Empty when either side is 0, e.g. SizedSwapChain(0, 240).
    bool isEmpty() const override { return width == 0 || height == 0; }
    uint32_t getRefreshRate() const override { return 0; }
    bool isValid() const override { return true; }

private:
    uint32_t width;
    uint32_t height;
};

} // namespace Vesk::test
