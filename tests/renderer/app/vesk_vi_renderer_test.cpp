/*
 * Tests VIRenderer in two ways. First, the static getViewportAndScissor placement maths is checked
 * against hand-worked viewports and scissors. Second, a real draw through a Vulkan fixture renders
 * a 320 x 240 source into a 400 x 240 target and reads the pixels back. The fixture builds the
 * shader library, target, framebuffer and source in SetUp and releases them in TearDown. draw
 * records one begin, barrier, framebuffer, clear and render per filter, and submits and waits each
 * time. This way a RecordingCommandList sees each filter's pipeline, descriptor set and push
 * constants in order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "application_fixture.h"
#include "fake_render_objects.h"
#include "morvex_test/recording_command_list.h"
#include "vesk_app/vesk_vi_renderer.h"
#include "vesk_programs/vesk_shader_library.h"
#include "vulkan_fixture.h"

namespace Vesk::test {
namespace {

using Filtering = UserConfiguration::Filtering;

struct Placement {
    float x, y, width, height;
    int32_t left, top, right, bottom;
};

// Turns the out-parameter call into one value, and checks the depth range, which every case
// expects to be 0 to 1.
Placement place(uint32_t width, uint32_t height, const VI& vi, hlsl::float2 scale, uint32_t downsample, bool crop) {
    sorvo::RenderViewport viewport;
    sorvo::RenderRect scissor;
    VIRenderer::getViewportAndScissor(width, height, vi, scale, downsample, crop, viewport, scissor);
    EXPECT_EQ(viewport.minDepth, 0.0f);
    EXPECT_EQ(viewport.maxDepth, 1.0f);
    return {viewport.x,   viewport.y,  viewport.width, viewport.height,
            scissor.left, scissor.top, scissor.right,  scissor.bottom};
}

TEST(VIRendererPlacement, TheImageKeepsItsAspectFillsOneDirectionAndIsCentred) {
    const VI vi = ntscVI(0x100000);
    VI short224 = vi;
    // The two halves give (481 - 37) / 2 = 222 lines.
    short224.vStart = (37 << 16) | 481; // 222 lines, a 224-line framebuffer
    struct Case {
        const char* name;
        uint32_t width, height;
        const VI& vi;
        hlsl::float2 scale;
        uint32_t downsample;
        bool crop;
        Placement expected;
    };
    // Worked cases. A 4:3 image in 1920 x 1080 is 1080 * 4 / 3 = 1440 wide at x = (1920 - 1440) /
    // 2 = 240, with the scissor's right edge at 1680. A scale of 8 with a downsample of 2 acts
    // like a scale of 4. In 401 wide, x = 81 / 2 = 40.5 and the scissor edges 40.5 and 360.5
    // become 41 and 361. Cropping the 224-line buffer gives a height of 224 * 4 = 896, centred at
    // (960 - 896) / 2 = 32.
    const Case cases[] = {
        {"4:3 in 16:9", 1920, 1080, vi, {4.0f, 4.0f}, 1, false, {240, 0, 1440, 1080, 240, 0, 1680, 1080}},
        {"16:9 target fills", 1920, 1080, vi, {16.0f / 3.0f, 4.0f}, 1, false, {0, 0, 1920, 1080, 0, 0, 1920, 1080}},
        {"downsampled", 1920, 1080, vi, {8.0f, 8.0f}, 2, false, {240, 0, 1440, 1080, 240, 0, 1680, 1080}},
        {"tall window", 640, 960, vi, {2.0f, 2.0f}, 1, false, {0, 240, 640, 480, 0, 240, 640, 720}},
        {"half pixel rounds away", 401, 240, vi, {1.0f, 1.0f}, 1, false, {40.5f, 0, 320, 240, 41, 0, 361, 240}},
        {"kept borders", 1280, 960, short224, {4.0f, 4.0f}, 1, false, {0, 0, 1280, 960, 0, 0, 1280, 960}},
        {"removed borders", 1280, 960, short224, {4.0f, 4.0f}, 1, true, {0, 32, 1280, 896, 0, 32, 1280, 928}},
    };
    for (const Case& c : cases) {
        const Placement p = place(c.width, c.height, c.vi, c.scale, c.downsample, c.crop);
        // Float fields are compared with a tolerance and integer scissor edges exactly. The case
        // name tags each failure.
        EXPECT_NEAR(p.x, c.expected.x, 1e-3) << c.name;
        EXPECT_NEAR(p.y, c.expected.y, 1e-3) << c.name;
        EXPECT_NEAR(p.width, c.expected.width, 1e-3) << c.name;
        EXPECT_NEAR(p.height, c.expected.height, 1e-3) << c.name;
        EXPECT_EQ(p.left, c.expected.left) << c.name;
        EXPECT_EQ(p.top, c.expected.top) << c.name;
        EXPECT_EQ(p.right, c.expected.right) << c.name;
        EXPECT_EQ(p.bottom, c.expected.bottom) << c.name;
    }
}

// The VI pass drawn by lavapipe into an offscreen image of the swap chain's
// format, read back.
class VIRendererTest : public sorvo::test::VulkanTest {
protected:
    static constexpr uint32_t Width = 400;
    static constexpr uint32_t Height = 240;

    void SetUp() override {
        VulkanTest::SetUp();
        library = std::make_unique<ShaderLibrary>(false, true);
        library->setupCommonShaders(renderInterface.get(), device.get());
        target = device->createTexture(sorvo::RenderTextureDesc::Texture2D(
            Width, Height, 1, sorvo::RenderFormat::B8G8R8A8_UNORM, sorvo::RenderTextureFlag::RENDER_TARGET));
        const sorvo::RenderTexture* colors[] = {target.get()};
        sorvo::RenderFramebufferDesc desc;
        desc.colorAttachments = colors;
        desc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(desc);
        // A 320 x 240 image: a quarter-grey left half and a blue right half.
        source = device->createTexture(
            sorvo::RenderTextureDesc::Texture2D(320, 240, 1, sorvo::RenderFormat::R8G8B8A8_UNORM));
        // Each uint32 is stored little-endian as R, G, B, A bytes. So 0xFF404040 is grey at 64 /
        // 255, about 0.25, and 0xFFFF0000 is pure blue.
        std::vector<uint32_t> pixels(320 * 240);
        for (uint32_t y = 0; y < 240; y++) {
            for (uint32_t x = 0; x < 320; x++) pixels[y * 320 + x] = x < 160 ? 0xFF404040 : 0xFFFF0000;
        }
        // The upload leaves the texture in SHADER_READ layout, ready to be sampled by the pass.
        uploadTexture(source.get(), sorvo::RenderFormat::R8G8B8A8_UNORM, 320, 240, pixels.data(), pixels.size() * 4,
                      sorvo::RenderTextureLayout::SHADER_READ);
    }

    void TearDown() override {
        // Everything made from the device is released before VulkanTest::TearDown, so nothing
        // outlives the device that created it.
        renderer.reset();
        source.reset();
        framebuffer.reset();
        target.reset();
        library.reset();
        VulkanTest::TearDown();
    }

    // Draws the pass, one submission per filter as the present thread does
    // (the last one stays in the image), and returns the BGRA pixels.
    std::vector<uint8_t> draw(const VI& vi, std::initializer_list<Filtering> filters, RecordingCommandList& recorded) {
        sorvo::RenderCommandList& recording = recorded;
        for (Filtering filtering : filters) {
            recording.begin();
            recording.barriers(sorvo::RenderBarrierStage::GRAPHICS,
                               sorvo::RenderTextureBarrier{target.get(), sorvo::RenderTextureLayout::COLOR_WRITE});
            recording.setFramebuffer(framebuffer.get());
            // Cleared to opaque black, so the area outside the viewport reads back as 0x000000.
            recording.clearColor(0, sorvo::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
            VIRenderer::RenderParams params;
            params.device = device.get();
            params.commandList = &recorded;
            params.texture = source.get();
            params.swapChain = &swapChain;
            params.shaderLibrary = library.get();
            params.textureSize = {320, 240};
            params.filtering = filtering;
            params.vi = &vi;
            renderer->render(params);
            // Waiting after each submission lets the next loop pass reuse the same command list
            // and target.
            submitAndWait();
        }
        return readTexture(target.get(), sorvo::RenderFormat::B8G8R8A8_UNORM, Width, Height);
    }

    // Reassembles the B, G, R bytes into 0xRRGGBB and drops alpha, so results compare as ordinary
    // hex colours.
    static uint32_t bgra(const std::vector<uint8_t>& image, uint32_t x, uint32_t y) {
        const uint8_t* p = image.data() + (size_t(y) * Width + x) * 4;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<sorvo::RenderTexture> target;
    std::unique_ptr<sorvo::RenderFramebuffer> framebuffer;
    std::unique_ptr<sorvo::RenderTexture> source;
    std::unique_ptr<VIRenderer> renderer = std::make_unique<VIRenderer>();
    SizedSwapChain swapChain{Width, Height};
};

TEST_F(VIRendererTest, TheImageIsCentredWithBlackBordersAndTheVIsGamma) {
    RecordingCommandList plain(list.get());
    const std::vector<uint8_t> image = draw(ntscVI(0x100000), {Filtering::Nearest}, plain);
    // The viewport starts at x = (400 - 320) / 2 = 40. Columns 10 and 390 are border, columns 40
    // to 199 show the grey source half, and columns 200 to 359 show the blue half.
    EXPECT_EQ(bgra(image, 10, 120), 0x000000u);
    EXPECT_EQ(bgra(image, 390, 120), 0x000000u);
    EXPECT_EQ(bgra(image, 41, 0), 0x404040u);
    EXPECT_EQ(bgra(image, 199, 239), 0x404040u);
    EXPECT_EQ(bgra(image, 200, 120), 0x0000FFu);
    EXPECT_EQ(bgra(image, 358, 120), 0x0000FFu);
    ASSERT_EQ(plain.viewports.size(), 1u);
    EXPECT_FLOAT_EQ(plain.viewports[0].x, 40.0f);
    EXPECT_FLOAT_EQ(plain.viewports[0].width, 320.0f);

    // Gamma on: 0.25 raised to 1 / 2.2.
    VI gamma = ntscVI(0x100000);
    gamma.status |= 0x8;
    RecordingCommandList adjusted(list.get());
    const std::vector<uint8_t> brighter = draw(gamma, {Filtering::Nearest}, adjusted);
    // 64 / 255 raised to 1 / 2.2 is about 0.534, and 0.534 * 255 is about 136. Blue stays 0x0000FF
    // because 0 and 1 are unchanged by a power.
    EXPECT_NEAR(int(bgra(brighter, 100, 120) & 0xFF), 136, 1);
    EXPECT_EQ(bgra(brighter, 300, 120), 0x0000FFu);
}

// Three draws are recorded in filter order. The expectations show Linear and
// AntiAliasedPixelScaling binding the same descriptor set, while Nearest binds a different one.
// Each draw is three vertices and one instance. The first push-constant block starts with 320,
// 240, 320, 240, 1.0.
TEST_F(VIRendererTest, FiltersPickTheirPipelineAndSamplerAndShareASetWhereTheSamplerIsTheSame) {
    RecordingCommandList recording(list.get());
    draw(ntscVI(0x100000), {Filtering::Linear, Filtering::AntiAliasedPixelScaling, Filtering::Nearest}, recording);
    ASSERT_EQ(recording.pipelines.size(), 3u);
    EXPECT_EQ(recording.pipelines[0], library->videoInterfaceLinear.pipeline.get());
    EXPECT_EQ(recording.pipelines[1], library->videoInterfacePixel.pipeline.get());
    EXPECT_EQ(recording.pipelines[2], library->videoInterfaceNearest.pipeline.get());
    ASSERT_EQ(recording.graphicsDescriptorSets.size(), 3u);
    EXPECT_EQ(recording.graphicsDescriptorSets[0], recording.graphicsDescriptorSets[1]);
    EXPECT_NE(recording.graphicsDescriptorSets[1], recording.graphicsDescriptorSets[2]);
    EXPECT_TRUE(recording.calls.back() == "drawInstanced 3 1");
    ASSERT_EQ(recording.graphicsPushConstants.size(), 3u);
    const auto* constants = reinterpret_cast<const float*>(recording.graphicsPushConstants[0].data());
    EXPECT_FLOAT_EQ(constants[0], 320.0f);
    EXPECT_FLOAT_EQ(constants[1], 240.0f);
    EXPECT_FLOAT_EQ(constants[2], 320.0f);
    EXPECT_FLOAT_EQ(constants[3], 240.0f);
    EXPECT_FLOAT_EQ(constants[4], 1.0f);
}

} // namespace
} // namespace Vesk::test
