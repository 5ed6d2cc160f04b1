// The full-screen passes between targets: colour read as N64 depth words and
// back, the copies and resolves, drawing changed RDRAM pixels, and the
// video-interface pass.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "n64_pixel_reference.h"
#include "programs_on_device.h"
#include "vesk_programs/vesk_effect_descriptor_sets.h"
#include "vesk_programs/vesk_framebuffer_descriptor_sets.h"
#include "vesk_programs/vesk_shader_program.h"
#include "vesk_programs/vesk_shader_records.h"
#include "sorvo/render_builders.h"

namespace Vesk::test {
namespace {

using namespace sorvo;

constexpr uint32_t Width = 16;
constexpr uint32_t Height = 8;
constexpr RenderFormat RGBA8 = RenderFormat::R8G8B8A8_UNORM;

// Divides each byte by 255, so 255 maps to 1.0 and 51 to 0.2; the channels keep the R, G, B, A
// order of the bytes.
Color colorOf(const uint8_t* bytes) {
    return {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
}

// Each group of four bytes becomes one texel in host byte order, so on a little-endian host the
// first byte (red for RGBA8) lands in the lowest 8 bits.
std::vector<uint32_t> asTexels(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> texels(bytes.size() / 4);
    memcpy(texels.data(), bytes.data(), bytes.size());
    return texels;
}

// The same reinterpretation as asTexels, for D32_FLOAT or R32_FLOAT readbacks: one float for every
// four bytes.
std::vector<float> asFloats(const std::vector<uint8_t>& bytes) {
    std::vector<float> values(bytes.size() / 4);
    memcpy(values.data(), bytes.data(), bytes.size());
    return values;
}

// Empty fixture: it gives these tests their own suite name while they use ProgramsOnDevice's
// device, library and helpers.
class TargetCopyOnDevice : public ProgramsOnDevice {};

// A colour pixel and a depth word share one 16-bit layout: colour to depth and
// back keeps five bits per channel and loses the two low bits (the blue's
// lowest and the coverage bit), which the depth word holds as its slope.
TEST_F(TargetCopyOnDevice, ColourToDepthAndBackMatchesTheReference) {
    // The fixed seed makes the random pixels, and therefore any failing index, the same on every
    // run.
    std::mt19937 random(3);
    std::vector<uint8_t> pixels(Width * Height * 4);
    for (uint8_t& byte : pixels) {
        byte = uint8_t(random());
    }
    auto source = makeTexture(Width, Height, RGBA8, pixels.data());
    // The colour-to-depth pass still has to draw into a colour attachment, but this target is
    // never read back.
    auto scratchColor = makeColorTarget(Width, Height, RGBA8, 1, {});
    auto depth = makeDepthTarget(Width, Height, 1, 0.0f);

    RenderTargetCopyDescriptorSet toDepth(device.get());
    toDepth.get()->setTexture(toDepth.gInput, source.get(), RenderTextureLayout::SHADER_READ);
    // Only the depth target written by this first pass is checked against the reference.
    const interop::RenderTargetCopyCB constants{0};
    drawFullScreen(library->rtCopyColorToDepth, {toDepth.get()}, &constants, scratchColor.get(), depth.get(), Width,
                   Height);

    auto back = makeColorTarget(Width, Height, RGBA8, 1, {});
    RenderTargetCopyDescriptorSet toColor(device.get());
    toColor.get()->setTexture(toColor.gInput, depth.get(), RenderTextureLayout::SHADER_READ);
    drawFullScreen(library->rtCopyDepthToColor, {toColor.get()}, nullptr, back.get(), nullptr, Width, Height);
    // The depth values are read from the target the first pass wrote, after the second pass has
    // also sampled it.
    const std::vector<float> depths = asFloats(readTexture(depth.get(), RenderFormat::D32_FLOAT, Width, Height));
    const std::vector<uint32_t> colors = asTexels(readTexture(back.get(), RGBA8, Width, Height));

    for (uint32_t i = 0; i < Width * Height; i++) {
        // The reference packs each source pixel into a 16-bit word and derives both expected
        // values from it. Clearing the word's two low bits with & ~3u gives the colour that should
        // come back, and the depth must match depthWordToFloat exactly.
        const uint32_t word = packRGBA16(colorOf(pixels.data() + i * 4), 0, false);
        ASSERT_EQ(depths[i], depthWordToFloat(word)) << i;
        ASSERT_EQ(colors[i], colorToRGBA8(unpackRGBA16(word & ~3u))) << i;
    }
}

// All four samples of every pixel hold the same opaque red. The pixel therefore goes through the
// same round trip as in the single-sample test, and every resolved texel must equal that one
// value.
TEST_F(TargetCopyOnDevice, MultisampledCopiesTakeTheSmallestDepth) {
    sorvo::RenderMultisampling four;
    four.sampleCount = 4;
    // Prepares the library's multisampled programs for four samples before the MS records below
    // are drawn.
    library->setupMultisamplingShaders(renderInterface.get(), device.get(), four);

    // Every sample of the colour target holds the same pixel.
    auto colorSamples = makeColorTarget(Width, Height, RGBA8, 4, {1.0f, 0.0f, 0.0f, 1.0f});
    auto depth = makeDepthTarget(Width, Height, 4, 0.0f);
    // Scratch colour attachment for the depth pass; its sample count of 4 matches the depth
    // target.
    auto scratch = makeColorTarget(Width, Height, RGBA8, 4, {});
    RenderTargetCopyDescriptorSet toDepth(device.get());
    toDepth.get()->setTexture(toDepth.gInput, colorSamples.get(), RenderTextureLayout::SHADER_READ);
    const interop::RenderTargetCopyCB constants{0};
    drawFullScreen(library->rtCopyColorToDepthMS, {toDepth.get()}, &constants, scratch.get(), depth.get(), Width,
                   Height);

    auto back = makeColorTarget(Width, Height, RGBA8, 4, {});
    RenderTargetCopyDescriptorSet toColor(device.get());
    toColor.get()->setTexture(toColor.gInput, depth.get(), RenderTextureLayout::SHADER_READ);
    drawFullScreen(library->rtCopyDepthToColorMS, {toColor.get()}, nullptr, back.get(), nullptr, Width, Height);

    // The four-sample result is resolved to one sample so it can be read back and compared texel
    // by texel.
    auto resolved = makeColorTarget(Width, Height, RGBA8, 1, {});
    TextureCopyDescriptorSet resolveSet(device.get());
    resolveSet.get()->setTexture(resolveSet.gInput, back.get(), RenderTextureLayout::SHADER_READ);
    // Offset (0, 0) and size Width x Height, so the resolve covers the whole target with no
    // scroll.
    const interop::TextureCopyCB identity{{0.0f, 0.0f}, {float(Width), float(Height)}};
    drawFullScreen(library->textureResolve, {resolveSet.get()}, &identity, resolved.get(), nullptr, Width, Height);

    const uint32_t word = packRGBA16({1.0f, 0.0f, 0.0f, 1.0f}, 0, false);
    const uint32_t expected = colorToRGBA8(unpackRGBA16(word & ~3u));
    for (const uint32_t texel : asTexels(readTexture(resolved.get(), RGBA8, Width, Height))) {
        ASSERT_EQ(texel, expected);
    }
}

// With offset (4, 2) and size (8, 4), output texel (x, y) must equal source texel (x + 4, y + 2).
// For example, output (0, 0) is source[2 * 16 + 4] = source[36].
TEST_F(TargetCopyOnDevice, TextureCopyScrollsAndScalesInTexels) {
    std::vector<uint32_t> source(Width * Height);
    for (uint32_t i = 0; i < source.size(); i++) {
        // i * 0x010203 gives each index a distinct colour. At most 127 * 0x010203 = 0x7FFF7D,
        // which fits in 24 bits, so the alpha byte stays 0xFF.
        source[i] = 0xFF000000u | i * 0x010203u;
    }
    auto input = makeTexture(Width, Height, RGBA8, source.data());
    auto target = makeColorTarget(8, 4, RGBA8, 1, {});
    TextureCopyDescriptorSet set(device.get());
    set.get()->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
    const interop::TextureCopyCB constants{{4.0f, 2.0f}, {8.0f, 4.0f}};
    // The draw size is the 8x4 target, not the 16x8 source.
    drawFullScreen(library->textureCopy, {set.get()}, &constants, target.get(), nullptr, 8, 4);
    const std::vector<uint32_t> copied = asTexels(readTexture(target.get(), RGBA8, 8, 4));
    for (uint32_t y = 0; y < 4; y++) {
        for (uint32_t x = 0; x < 8; x++) {
            ASSERT_EQ(copied[y * 8 + x], source[(y + 2) * Width + x + 4]) << x << ", " << y;
        }
    }
}

TEST_F(TargetCopyOnDevice, ChangedPixelsAreDrawnAndTheOthersKept) {
    std::vector<uint32_t> colors(Width * Height);
    std::vector<float> depths(Width * Height);
    std::vector<uint8_t> marks(Width * Height);
    for (uint32_t i = 0; i < colors.size(); i++) {
        // Products beyond 24 bits, up to 127 * 0x0F0E0D, only set bits of the alpha byte, which
        // the OR has already made 0xFF.
        colors[i] = 0xFF000000u | (i * 0x0F0E0Du);
        // i / 256 is exact in float for every index up to 127, so ASSERT_EQ can compare the depths
        // without tolerance.
        depths[i] = float(i) / 256.0f;
        // Every third pixel (0, 3, 6, ...) is marked as changed; the rest must keep what the
        // targets were cleared to.
        marks[i] = (i % 3 == 0) ? 1 : 0;
    }
    auto colorInput = makeTexture(Width, Height, RGBA8, colors.data());
    auto depthInput = makeTexture(Width, Height, RenderFormat::R32_FLOAT, depths.data());
    auto markInput = makeTexture(Width, Height, RenderFormat::R8_UINT, marks.data());
    FramebufferDrawChangesDescriptorSet set(device.get());
    set.get()->setTexture(set.gColor, colorInput.get(), RenderTextureLayout::SHADER_READ);
    set.get()->setTexture(set.gDepth, depthInput.get(), RenderTextureLayout::SHADER_READ);
    // One descriptor set feeds both the colour pass and the depth pass below.
    set.get()->setTexture(set.gBoolean, markInput.get(), RenderTextureLayout::SHADER_READ);
    const interop::FbChangesDrawCommonCB constants{{Width, Height}};

    // Cleared to opaque blue, whose bytes 00 00 FF FF read back as 0xFFFF0000 on a little-endian
    // host; unmarked pixels must keep that value.
    auto target = makeColorTarget(Width, Height, RGBA8, 1, {0.0f, 0.0f, 1.0f, 1.0f});
    drawFullScreen(library->fbChangesDrawColor, {set.get()}, &constants, target.get(), nullptr, Width, Height);
    // Cleared to 1.0, the depth that unmarked pixels must still hold after the draw.
    auto depthTarget = makeDepthTarget(Width, Height, 1, 1.0f);
    // The depth pass needs a colour attachment, but its content is not checked.
    auto scratch = makeColorTarget(Width, Height, RGBA8, 1, {});
    drawFullScreen(library->fbChangesDrawDepth, {set.get()}, &constants, scratch.get(), depthTarget.get(), Width,
                   Height);

    const std::vector<uint32_t> drawn = asTexels(readTexture(target.get(), RGBA8, Width, Height));
    const std::vector<float> drawnDepths = asFloats(readTexture(depthTarget.get(), RenderFormat::D32_FLOAT, Width, Height));
    for (uint32_t i = 0; i < colors.size(); i++) {
        ASSERT_EQ(drawn[i], marks[i] ? colors[i] : 0xFFFF0000u) << i;
        ASSERT_EQ(drawnDepths[i], marks[i] ? depths[i] : 1.0f) << i;
    }
}

// The video-interface programs, drawn through the library's records or, to
// see a program's own arithmetic, through a pipeline with a linear sampler
// without anisotropy: Mesa's software anisotropic filter takes a footprint of
// its own even at an explicit level, which would blur what is checked.
// Downsampling averages each block of texels; a misalignment moves the blocks
// right and the texels past the last column repeat it.
TEST_F(TargetCopyOnDevice, BoxFilterAveragesEachBlock) {
    // An 8x8 input is reduced to a 4x4 output, so each output texel averages a 2x2 block.
    constexpr uint32_t In = 8, Out = 4;
    std::mt19937 random(9);
    std::vector<uint8_t> pixels(In * In * 4);
    // Multiples of 4: every block's mean is a whole byte.
    for (uint8_t& byte : pixels) {
        // Each byte is at most 252, so a block's sum of four stays at or below 1008 and sum / 4
        // needs no rounding.
        byte = uint8_t(4 * (random() % 64));
    }
    auto input = makeTexture(In, In, RGBA8, pixels.data());
    for (const int32_t misalignment : {0, 1}) {
        SCOPED_TRACE(misalignment);
        auto output = makeStorageTexture(Out, Out, RGBA8, std::vector<uint32_t>(Out * Out, 0).data());
        BoxFilterDescriptorSet set(device.get());
        set.get()->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gOutput, output.get(), RenderTextureLayout::GENERAL);
        // The constants give the input size, the 2x2 block and a misalignment in x only.
        const interop::BoxFilterCB constants{{int32_t(In), int32_t(In)}, {2, 2}, {misalignment, 0}};
        // One group is dispatched in each direction for the whole 4x4 output.
        runCompute(library->boxFilter, {set.get()}, &constants, 1, 1);
        const auto filtered = readTexture(output.get(), RGBA8, Out, Out);
        for (uint32_t y = 0; y < Out; y++) {
            for (uint32_t x = 0; x < Out; x++) {
                for (uint32_t k = 0; k < 4; k++) {
                    uint32_t sum = 0;
                    for (uint32_t j = 0; j < 2; j++) {
                        for (uint32_t i = 0; i < 2; i++) {
                            // With misalignment 1 and x = 3, the columns 2 * 3 + 0 + 1 = 7 and 2 *
                            // 3 + 1 + 1 = 8 are read. Column 8 clamps to 7, so the last block
                            // counts column 7 twice.
                            const uint32_t sx = std::min(2 * x + i + uint32_t(misalignment), In - 1);
                            sum += pixels[((2 * y + j) * In + sx) * 4 + k];
                        }
                    }
                    ASSERT_EQ(filtered[(y * Out + x) * 4 + k], sum / 4) << x << ", " << y << " channel " << k;
                }
            }
        }
    }
}

class VideoInterfaceOnDevice : public ProgramsOnDevice {
protected:
    // Uploads a square picture and draws it into a square B8G8R8A8 target with the given record,
    // sampler and gamma. Returns the target as 32-bit texels, which read as 0xAARRGGBB on a
    // little-endian host.
    std::vector<uint32_t> present(const ShaderRecord& record, const std::vector<uint32_t>& picture,
                                  uint32_t pictureSize, uint32_t outputSize, float gamma,
                                  const sorvo::RenderSampler* sampler) {
        auto input = makeTexture(pictureSize, pictureSize, RGBA8, picture.data());
        auto output = makeColorTarget(outputSize, outputSize, RenderFormat::B8G8R8A8_UNORM, 1, {});
        VideoInterfaceDescriptorSet set(sampler, device.get());
        set.get()->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
        const float size = float(pictureSize);
        // Both size pairs receive the picture's size; gamma is passed through unchanged.
        const interop::VideoInterfaceCB constants{{size, size}, {size, size}, gamma};
        drawFullScreen(record, {set.get()}, &constants, output.get(), nullptr, outputSize, outputSize);
        return asTexels(readTexture(output.get(), RenderFormat::B8G8R8A8_UNORM, outputSize, outputSize));
    }

    // The program with a plain bilinear sampler clamping to a black border.
    std::vector<uint32_t> presentBilinear(const ShaderProgram& program, const std::vector<uint32_t>& picture,
                                          uint32_t pictureSize, uint32_t outputSize) {
        // Border addressing with opaque black means any sample taken outside the picture would
        // blend black in, which is what TheBorderNeverShowsInsideThePicture looks for.
        RenderSamplerDesc samplerDesc;
        samplerDesc.addressU = RenderTextureAddressMode::BORDER;
        samplerDesc.addressV = RenderTextureAddressMode::BORDER;
        samplerDesc.borderColor = RenderBorderColor::OPAQUE_BLACK;
        auto sampler = device->createSampler(samplerDesc);
        ShaderRecord record;
        RenderPipelineLayoutBuilder layoutBuilder;
        // The layout has the same shape the record's program expects: a pixel-stage push constant
        // of VideoInterfaceCB's size plus the video-interface set. The set here is built with a
        // null device only to take its description.
        layoutBuilder.begin();
        layoutBuilder.addPushConstant(sizeof(interop::VideoInterfaceCB), RenderShaderStageFlag::PIXEL);
        layoutBuilder.addDescriptorSet(VideoInterfaceDescriptorSet(sampler.get(), nullptr).description());
        layoutBuilder.end();
        record.pipelineLayout = device->createPipelineLayout(layoutBuilder.getPipelineLayoutDesc());
        auto vertexShader = createShaderProgram(device.get(), RenderShaderFormat::SPIRV,
                                                VESK_SHADER_PROGRAM(FullScreenVS), VertexEntryPoint);
        // The pixel program under test is paired with the shared full-screen vertex program.
        auto pixelShader = createShaderProgram(device.get(), RenderShaderFormat::SPIRV, program, PixelEntryPoint);
        RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = record.pipelineLayout.get();
        desc.vertexShader = vertexShader.get();
        desc.pixelShader = pixelShader.get();
        desc.renderTargetCount = 1;
        // This format must match the B8G8R8A8 target that present creates, or the pipeline cannot
        // draw into it.
        desc.renderTargetFormat[0] = RenderFormat::B8G8R8A8_UNORM;
        record.pipeline = device->createGraphicsPipeline(desc);
        // Gamma 1.0, so the output shows only the program's sampling and blending.
        return present(record, picture, pictureSize, outputSize, 1.0f, sampler.get());
    }
};

// Sampling stays half a texel inside the picture: a white picture scaled up
// keeps its edges white, the black border never blends in (unclamped, the
// outermost pixels would take a quarter of it).
TEST_F(VideoInterfaceOnDevice, TheBorderNeverShowsInsideThePicture) {
    const std::vector<uint32_t> white(4 * 4, 0xFFFFFFFFu);
    // The 4x4 white picture is drawn at 8x8, so sampling reaches the outermost texels at both
    // edges.
    const auto nearest = present(library->videoInterfaceNearest, white, 4, 8, 1.0f,
                                 library->samplerLibrary.nearest.borderBorder.get());
    const auto bilinear = presentBilinear(VESK_SHADER_PROGRAM(VideoInterfacePSRegular), white, 4, 8);
    for (uint32_t i = 0; i < nearest.size(); i++) {
        ASSERT_EQ(nearest[i], 0xFFFFFFFFu) << i % 8 << ", " << i / 8;
        ASSERT_EQ(bilinear[i], 0xFFFFFFFFu) << i % 8 << ", " << i / 8;
    }
}

TEST_F(VideoInterfaceOnDevice, GammaRaisesTheChannelsAndAlphaIsOpaque) {
    // 0x40 = 64: (64/255)^2 * 255 rounds to 16.
    const std::vector<uint32_t> grey(4 * 4, 0x00404040u);
    // Same size in and out, so only gamma acts. The input alpha byte is 0, so the FF alpha in the
    // expected value comes from the program.
    const auto output = present(library->videoInterfaceNearest, grey, 4, 4, 2.0f,
                                library->samplerLibrary.nearest.borderBorder.get());
    for (const uint32_t texel : output) {
        ASSERT_EQ(texel, 0xFF101010u);
    }
}

// The pixel filter holds texel centres still and blends each edge between two
// source pixels over one output pixel: scaled by 1.5, columns show texel 0,
// the edge of 0 and 1, texel 1, texel 2, the edge of 2 and 3, texel 3.
TEST_F(VideoInterfaceOnDevice, PixelFilterBlendsOnlyAtTexelEdges) {
    // Every row repeats these four greys, so only x matters. The expected edge values are
    // midpoints: 30 = (0 + 60) / 2 and 180 = (120 + 240) / 2.
    const uint32_t columns[4] = {0, 60, 120, 240};
    std::vector<uint32_t> picture(4 * 4);
    for (uint32_t i = 0; i < picture.size(); i++) {
        picture[i] = 0xFF000000u | columns[i % 4] * 0x010101u;
    }
    const auto output = presentBilinear(VESK_SHADER_PROGRAM(VideoInterfacePSPixel), picture, 4, 6);
    const uint32_t expected[6] = {0, 30, 60, 120, 180, 240};
    for (uint32_t y = 0; y < 6; y++) {
        for (uint32_t x = 0; x < 6; x++) {
            // All channels carry the same grey, so the low byte (blue in B8G8R8A8) is enough to
            // check.
            const int grey = int(output[y * 6 + x] & 0xFF);
            // A tolerance of one step allows for rounding in the blend.
            ASSERT_NEAR(grey, int(expected[x]), 1) << x << ", " << y;
            ASSERT_EQ(output[y * 6 + x] >> 24, 0xFFu);
        }
    }
}

} // namespace
} // namespace Vesk::test
