#pragma once
// Draws the image the VI shows into the swap-chain image: one full-screen
// triangle sampling the game's target with the user's filter, scaled to fit
// the window with the image's aspect kept, centred, with the VI's gamma.

#include <cstdint>
#include <memory>

#include "hlsl/vector.h"
#include "sorvo/render_interface.h"
#include "vesk_app/vesk_configuration.h"
#include "vesk_base/vesk_vi.h"

namespace Vesk {

class ShaderLibrary;
struct VideoInterfaceDescriptorSet;

class VIRenderer {
public:
    struct RenderParams {
        sorvo::RenderDevice* device = nullptr;
        // Recording, with the swap-chain framebuffer set.
        sorvo::RenderCommandList* commandList = nullptr;
        sorvo::RenderTexture* texture = nullptr;
        sorvo::RenderSwapChain* swapChain = nullptr;
        const ShaderLibrary* shaderLibrary = nullptr;
        // Of the render target the texture comes from.
        hlsl::float2 resolutionScale = {1.0f, 1.0f};
        // 1 when the texture is the resolved target.
        uint32_t downsampleMultiplier = 1;
        hlsl::uint2 textureSize = {0, 0};
        UserConfiguration::Filtering filtering = UserConfiguration::Filtering::AntiAliasedPixelScaling;
        const VI* vi = nullptr;
        bool removeBlackBorders = true;
    };

    VIRenderer();
    ~VIRenderer();
    VIRenderer(const VIRenderer&) = delete;
    VIRenderer& operator=(const VIRenderer&) = delete;

    void render(const RenderParams& params);

    // Where the game image lands in a swap chain of that size: the image keeps
    // its aspect, fills the window in one direction and is centred in the
    // other. The canvas is the VI's framebuffer when black borders are removed,
    // else the console's 320 x 240 frame.
    static void getViewportAndScissor(uint32_t swapChainWidth, uint32_t swapChainHeight, const VI& vi,
                                      hlsl::float2 resolutionScale, uint32_t downsampleMultiplier,
                                      bool removeBlackBorders, sorvo::RenderViewport& viewport,
                                      sorvo::RenderRect& scissor);
    static void getViewportAndScissor(sorvo::RenderSwapChain* swapChain, const VI& vi, hlsl::float2 resolutionScale,
                                      uint32_t downsampleMultiplier, bool removeBlackBorders,
                                      sorvo::RenderViewport& viewport, sorvo::RenderRect& scissor);

private:
    std::unique_ptr<VideoInterfaceDescriptorSet> descriptorSet;
    // The sampler the set was made with.
    const sorvo::RenderSampler* descriptorSampler = nullptr;
};

} // namespace Vesk
