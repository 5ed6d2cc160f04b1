/*
 * Draws a present's image into the swap-chain framebuffer with one three-vertex draw and no vertex
 * buffers, fitted inside the window with its aspect kept. render picks a sampler and shader record
 * from the filtering setting and rebuilds the descriptor set only when the sampler changes. It
 * places the image with getViewportAndScissor and pushes the video and texture resolutions with
 * the VI's gamma. threadRecordImage calls it after clearing the target to black, before the host
 * hook and inspector draw over it.
 */
#include "vesk_app/vesk_vi_renderer.h"

#include <cmath>

#include "vesk_programs/vesk_effect_descriptor_sets.h"
#include "vesk_programs/vesk_shader_library.h"
#include "vesk_programs/vesk_shader_records.h"

namespace Vesk {

namespace {

// The console's own frame, shown whole when black borders are kept.
constexpr hlsl::float2 ConsoleCanvas = {320.0f, 240.0f};

int32_t nearest(float value) { return int32_t(std::lround(value)); }

} // namespace

VIRenderer::VIRenderer() = default;

VIRenderer::~VIRenderer() = default;

void VIRenderer::getViewportAndScissor(uint32_t swapChainWidth, uint32_t swapChainHeight, const VI& vi,
                                       hlsl::float2 resolutionScale, uint32_t downsampleMultiplier,
                                       bool removeBlackBorders, sorvo::RenderViewport& viewport,
                                       sorvo::RenderRect& scissor) {
    hlsl::float2 canvas = ConsoleCanvas;
    const hlsl::uint2 fbSize = vi.fbSize();
    // A VI that shows nothing has no size to fit; the console frame stands in.
    if (removeBlackBorders && fbSize.x != 0 && fbSize.y != 0) {
        canvas = {float(fbSize.x), float(fbSize.y)};
    }
    // A zero multiplier counts as 1 so the divisions stay defined.
    const float downsample = float(downsampleMultiplier != 0 ? downsampleMultiplier : 1);
    // Because image and fit scale together, a uniform resolution scale or downsample cancels out
    // of the placement; only unequal x and y scales change it.
    const hlsl::float2 image = {canvas.x * resolutionScale.x / downsample, canvas.y * resolutionScale.y / downsample};
    const hlsl::float2 ratio = {image.x / canvas.x, image.y / canvas.y};
    const hlsl::float2 window = {float(swapChainWidth), float(swapChainHeight)};
    // Fits whichever side is tighter. With a 1920x1080 window and a 320x240 image, 1.78 is wider
    // than 1.33, so fit is 1080/240 = 4.5.
    const float fit = window.x / window.y > image.x / image.y ? window.y / image.y : window.x / image.x;

    const hlsl::float4 crop = vi.cropRectangle();
    // Maps a canvas fraction (u, v) to a window position: its offset from the image centre, scaled
    // by fit, added to the window centre.
    auto corner = [&](float u, float v) {
        return hlsl::float2{window.x / 2.0f + (canvas.x * u * ratio.x - image.x / 2.0f) * fit,
                            window.y / 2.0f + (canvas.y * v * ratio.y - image.y / 2.0f) * fit};
    };
    // Crop x and y give the top-left fraction and z and w the extent. Continuing the 1920x1080
    // case with crop (0, 0, 1, 1), a is (960 - 160*4.5, 540 - 120*4.5) = (240, 0) and b is (1680,
    // 1080).
    const hlsl::float2 a = corner(crop.x, crop.y);
    const hlsl::float2 b = corner(crop.x + crop.z, crop.y + crop.w);
    viewport = {a.x, a.y, b.x - a.x, b.y - a.y, 0.0f, 1.0f};
    // The scissor takes the viewport's corners rounded to whole pixels.
    scissor = {nearest(a.x), nearest(a.y), nearest(b.x), nearest(b.y)};
}

void VIRenderer::getViewportAndScissor(sorvo::RenderSwapChain* swapChain, const VI& vi, hlsl::float2 resolutionScale,
                                       uint32_t downsampleMultiplier, bool removeBlackBorders,
                                       sorvo::RenderViewport& viewport, sorvo::RenderRect& scissor) {
    getViewportAndScissor(swapChain->getWidth(), swapChain->getHeight(), vi, resolutionScale, downsampleMultiplier,
                          removeBlackBorders, viewport, scissor);
}

void VIRenderer::render(const RenderParams& params) {
    const ShaderLibrary& library = *params.shaderLibrary;
    const sorvo::RenderSampler* sampler = nullptr;
    const ShaderRecord* record = nullptr;
    switch (params.filtering) {
    case UserConfiguration::Filtering::Nearest:
        sampler = library.samplerLibrary.nearest.borderBorder.get();
        record = &library.videoInterfaceNearest;
        break;
    case UserConfiguration::Filtering::Linear:
        sampler = library.samplerLibrary.linear.borderBorder.get();
        record = &library.videoInterfaceLinear;
        break;
    // Any other filtering value uses the videoInterfacePixel record with the linear sampler.
    default:
        sampler = library.samplerLibrary.linear.borderBorder.get();
        record = &library.videoInterfacePixel;
        break;
    }
    // An unbuilt pipeline draws nothing, and the target keeps only the black clear recorded
    // before.
    if (!record->isBuilt()) {
        return;
    }
    // The descriptor set is built around its sampler, so moving between Nearest and the other
    // modes rebuilds it, while the texture is rebound on every call.
    if (descriptorSet == nullptr || sampler != descriptorSampler) {
        descriptorSet = std::make_unique<VideoInterfaceDescriptorSet>(sampler, params.device);
        descriptorSampler = sampler;
    }
    descriptorSet->get()->setTexture(descriptorSet->gInput, params.texture, sorvo::RenderTextureLayout::SHADER_READ);

    sorvo::RenderViewport viewport;
    sorvo::RenderRect scissor;
    getViewportAndScissor(params.swapChain, *params.vi, params.resolutionScale, params.downsampleMultiplier,
                          params.removeBlackBorders, viewport, scissor);
    sorvo::RenderCommandList* list = params.commandList;
    list->setViewports(viewport);
    list->setScissors(scissor);

    const hlsl::uint2 fbSize = params.vi->fbSize();
    const float downsample = float(params.downsampleMultiplier != 0 ? params.downsampleMultiplier : 1);
    interop::VideoInterfaceCB constants;
    // The framebuffer size at output scale, e.g. 320x240 at scale 2 and multiplier 1 gives
    // 640x480; textureResolution gives the texture's real size alongside it.
    constants.videoResolution = {params.resolutionScale.x * float(fbSize.x) / downsample,
                                 params.resolutionScale.y * float(fbSize.y) / downsample};
    constants.textureResolution = {float(params.textureSize.x), float(params.textureSize.y)};
    constants.gamma = params.vi->gamma();

    list->setPipeline(record->pipeline.get());
    list->setGraphicsPipelineLayout(record->pipelineLayout.get());
    list->setGraphicsDescriptorSet(descriptorSet->get(), 0);
    list->setGraphicsPushConstants(0, &constants, 0, 0);
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    // With no vertex buffer bound, the vertex shader forms the three vertices itself; viewport and
    // scissor confine the result.
    list->drawInstanced(3, 1, 0, 0);
}

} // namespace Vesk
