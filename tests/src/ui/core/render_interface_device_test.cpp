// The UI's render interface on lavapipe (validation on): the same document
// drawn through the GPU and through the toolkit's CPU reference rasteriser
// gives the same picture, with and without the multisampled offscreen path;
// textures by name and from pixels; streamed geometry that outgrows its buffers.
#include "morvexui/ui_render_interface.h"

#include "software_renderer.h"
#include "vulkan_fixture.h"

#include "uikit/context.h"
#include "uikit/document.h"
#include "uikit/font_engine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace morvexui::test {
namespace {

using namespace sorvo;

constexpr int width = 320;
constexpr int height = 200;
const uikit::Colourb game_colour{20, 40, 90, 255};

// Boxes, borders, rounded corners, translucency, text (glyph atlas textures) and
// an image queued by name; enough elements that the streamed vertex buffer grows.
std::string test_document() {
    std::string rml = R"(<rml><head><style>
        body { font-family: "DejaVu Sans"; font-size: 16px; color: #ffffff; }
        .panel { position: absolute; left: 10px; top: 10px; width: 140px; height: 90px;
                 background-color: rgba(185, 125, 242, 0.5); border-width: 3px; border-color: #17d6e8;
                 border-radius: 12px; padding: 6px; }
        .tile { display: inline-block; width: 6px; height: 6px; margin: 1px; background-color: #45d043; }
        img { position: absolute; left: 170px; top: 20px; width: 64px; height: 64px; }
        .grid { position: absolute; left: 10px; top: 110px; width: 300px; }
    </style></head><body>
        <div class="panel">Quell Mar</div>
        <img src="?/test-image"/>
        <div class="grid">)";
    for (int i = 0; i < 300; ++i) rml += "<div class=\"tile\"></div>";
    rml += "</div></body></rml>";
    return rml;
}

// A 16 by 16 checkerboard of opaque red and half-transparent white.
std::vector<char> checker_pixels() {
    std::vector<char> pixels(16 * 16 * 4);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            char* p = &pixels[(y * 16 + x) * 4];
            const bool red = ((x / 4) + (y / 4)) % 2 == 0;
            p[0] = char(255);
            p[1] = red ? 0 : char(255);
            p[2] = red ? 0 : char(255);
            p[3] = red ? char(255) : char(128);
        }
    }
    return pixels;
}

uikit::test::Image checker_image() {
    uikit::test::Image image;
    image.width = 16;
    image.height = 16;
    const std::vector<char> pixels = checker_pixels();
    image.pixels.assign(pixels.begin(), pixels.end());
    return image;
}

void load_fonts() {
    static const bool loaded = uikit::font_engine().load_face("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(loaded);
}

std::unique_ptr<uikit::Context> make_context(uikit::RenderInterface* render) {
    uikit::ContextDesc desc;
    desc.dimensions = {width, height};
    desc.render_interface = render;
    auto context = std::make_unique<uikit::Context>(desc);
    uikit::Document* document = context->load_document_from_memory(test_document());
    document->show();
    context->update();
    return context;
}

class UiRenderInterfaceTest : public sorvo::test::VulkanTest {
protected:
    // Draws the document over the game colour through the UI render interface;
    // the picture as RGBA rows.
    std::vector<uint8_t> draw_on_gpu(uint32_t samples, uint32_t* used_samples) {
        queue_render_image_rgba32("?/test-image", checker_pixels(), 16, 16);
        RmlRenderInterface_Vesk ui;
        ui.init(renderInterface.get(), device.get(), samples);
        *used_samples = ui.sample_count();
        auto target = device->createTexture(
            RenderTextureDesc::Texture2D(width, height, 1, RenderFormat::B8G8R8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
        const RenderTexture* attachment = target.get();
        RenderFramebufferDesc framebuffer_desc;
        framebuffer_desc.colorAttachments = &attachment;
        framebuffer_desc.colorAttachmentsCount = 1;
        auto framebuffer = device->createFramebuffer(framebuffer_desc);
        std::unique_ptr<uikit::Context> context = make_context(ui.get_rml_interface());
        // Two frames: the second reuses textures and buffers the first made.
        for (int frame = 0; frame < 2; ++frame) {
            list->begin();
            list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{target.get(), RenderTextureLayout::COLOR_WRITE});
            list->setFramebuffer(framebuffer.get());
            list->clearColor(0, RenderColor{game_colour.r / 255.0f, game_colour.g / 255.0f, game_colour.b / 255.0f, 1.0f});
            ui.start(list.get(), width, height);
            context->render();
            ui.end(list.get(), framebuffer.get());
            submitAndWait();
        }
        std::vector<uint8_t> bgra = readTexture(target.get(), RenderFormat::B8G8R8A8_UNORM, width, height);
        for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
        context.reset();
        framebuffer.reset();
        target.reset();
        ui.reset();
        return bgra;
    }

    std::vector<uint8_t> draw_on_cpu() {
        uikit::test::SoftwareRenderer cpu(width, height);
        cpu.clear(game_colour);
        cpu.add_image("?/test-image", checker_image());
        std::unique_ptr<uikit::Context> context = make_context(&cpu);
        context->render();
        return cpu.image().pixels;
    }
};

struct Difference {
    double mean = 0.0;
    double fraction_over = 0.0; // pixels with a channel more than 24 apart
};

Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    size_t over = 0;
    double total = 0.0;
    for (size_t p = 0; p < a.size(); p += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int delta = std::abs(int(a[p + c]) - int(b[p + c]));
            total += delta;
            worst = std::max(worst, delta);
        }
        if (worst > 24) ++over;
    }
    d.mean = total / double(a.size() / 4 * 3);
    d.fraction_over = double(over) / double(a.size() / 4);
    return d;
}

TEST_F(UiRenderInterfaceTest, GpuPictureEqualsTheCpuRasteriser) {
    load_fonts();
    const std::vector<uint8_t> reference = draw_on_cpu();
    struct Case {
        uint32_t wanted_samples;
        double max_fraction; // multisampled edges are smoother than the reference's
    };
    // Glyph and corner edges fall on either side of a pixel centre in the two
    // rasterisers, so a small share of edge pixels may differ.
    for (const Case& c : {Case{1, 0.01}, Case{4, 0.03}}) {
        uint32_t used = 0;
        const std::vector<uint8_t> gpu = draw_on_gpu(c.wanted_samples, &used);
        ASSERT_EQ(gpu.size(), reference.size());
        const Difference d = compare(gpu, reference);
        if (const char* folder = std::getenv("UIKIT_WRITE_IMAGES")) {
            uikit::test::Image image{width, height, gpu};
            image.write_png(std::string(folder) + "/ui_gpu_" + std::to_string(used) + ".png");
            uikit::test::Image cpu{width, height, reference};
            cpu.write_png(std::string(folder) + "/ui_cpu.png");
        }
        EXPECT_LT(d.mean, 2.0) << "samples " << used;
        EXPECT_LT(d.fraction_over, c.max_fraction) << "samples " << used;
        // Spot checks: the game colour shows where the UI draws nothing, the
        // image's red square sits over it.
        EXPECT_EQ(sorvo::test::pixelAt(gpu, width, 315, 5),
                  sorvo::test::packRGBA(game_colour.r, game_colour.g, game_colour.b, 255));
        EXPECT_EQ(sorvo::test::pixelAt(gpu, width, 172, 22) & 0xFFFFFF, sorvo::test::packRGBA(255, 0, 0, 0));
    }
}

TEST_F(UiRenderInterfaceTest, TexturesByNameAndFromPixels) {
    RmlRenderInterface_Vesk ui;
    ui.init(renderInterface.get(), device.get(), 1);
    uikit::RenderInterface* rml = ui.get_rml_interface();
    uikit::TextureHandle handle = 99;
    uikit::Vector2i size;
    // A size of 0 makes nothing and reports handle 0.
    const uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_TRUE(rml->generate_texture(handle, pixel, {0, 5}));
    EXPECT_EQ(handle, 0u);
    // Unknown names load as the 1 by 1 transparent texture.
    EXPECT_TRUE(rml->load_texture(handle, size, "?/mod_api/12345"));
    EXPECT_EQ(handle, 1u);
    EXPECT_EQ(size.x, 1);
    // The first image queued under a name stays the one used.
    queue_render_image_rgba32("?/twice", std::vector<char>(2 * 3 * 4, 7), 2, 3);
    queue_render_image_rgba32("?/twice", std::vector<char>(5 * 5 * 4, 7), 5, 5);
    EXPECT_TRUE(rml->load_texture(handle, size, "?/twice"));
    EXPECT_EQ(handle, 2u);
    EXPECT_EQ(size.x, 2);
    EXPECT_EQ(size.y, 3);
    rml->release_texture(handle);
    EXPECT_TRUE(rml->load_texture(handle, size, "?/twice"));
    EXPECT_EQ(handle, 3u); // never reused
    // Pixels that do not cover the size, and bytes that are no image, make no texture.
    queue_render_image_rgba32("?/short", std::vector<char>(4, 0), 4, 4);
    EXPECT_FALSE(rml->load_texture(handle, size, "?/short"));
    queue_render_image_file("?/junk", std::vector<char>(64, 'x'));
    EXPECT_FALSE(rml->load_texture(handle, size, "?/junk"));
    ui.reset();
}

// The pixel at the centre of the target after a full-target quad with the texture.
uint32_t draw_texture(sorvo::test::VulkanTest& t, RmlRenderInterface_Vesk& ui, uikit::TextureHandle texture) {
    auto target = t.device->createTexture(
        RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::B8G8R8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    const RenderTexture* attachment = target.get();
    RenderFramebufferDesc desc;
    desc.colorAttachments = &attachment;
    desc.colorAttachmentsCount = 1;
    auto framebuffer = t.device->createFramebuffer(desc);
    const uikit::Vertex quad[4] = {{{0, 0}, {255, 255, 255, 255}, {0, 0}},
                                   {{8, 0}, {255, 255, 255, 255}, {1, 0}},
                                   {{8, 8}, {255, 255, 255, 255}, {1, 1}},
                                   {{0, 8}, {255, 255, 255, 255}, {0, 1}}};
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    t.list->begin();
    t.list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{target.get(), RenderTextureLayout::COLOR_WRITE});
    t.list->setFramebuffer(framebuffer.get());
    t.list->clearColor(0, RenderColor{0, 0, 0, 1});
    ui.start(t.list.get(), 8, 8);
    ui.get_rml_interface()->render_geometry(quad, 4, indices, 6, texture, {0, 0});
    ui.end(t.list.get(), framebuffer.get());
    t.submitAndWait();
    const std::vector<uint8_t> bgra = t.readTexture(target.get(), RenderFormat::B8G8R8A8_UNORM, 8, 8);
    const uint8_t* p = &bgra[(4 * 8 + 4) * 4];
    return sorvo::test::packRGBA(p[2], p[1], p[0], p[3]);
}

std::vector<char> file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void put_word(std::vector<char>& file, size_t offset, uint32_t value) { std::memcpy(file.data() + offset, &value, 4); }

// A DDS header for a 2D image, with the pixel format set by the caller.
std::vector<char> dds_header(uint32_t width, uint32_t height, uint32_t mips) {
    std::vector<char> file(128, 0);
    std::memcpy(file.data(), "DDS ", 4);
    put_word(file, 4, 124);
    put_word(file, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000);
    put_word(file, 12, height);
    put_word(file, 16, width);
    put_word(file, 28, mips);
    put_word(file, 76, 32);
    return file;
}

TEST_F(UiRenderInterfaceTest, PngAndDdsFilesBecomeTextures) {
    RmlRenderInterface_Vesk ui;
    ui.init(renderInterface.get(), device.get(), 1);
    uikit::RenderInterface* rml = ui.get_rml_interface();

    // A PNG written by stb_image_write: solid green.
    uikit::test::Image green;
    green.width = 4;
    green.height = 4;
    for (int i = 0; i < 16; ++i) green.pixels.insert(green.pixels.end(), {0, 200, 0, 255});
    const std::string png_path = ::testing::TempDir() + "/ui_green.png";
    ASSERT_TRUE(green.write_png(png_path));
    queue_render_image_file("?/png", file_bytes(png_path));

    // An uncompressed B, G, R, A DDS with two levels: solid blue, then a 1 by 1 level.
    std::vector<char> bgra = dds_header(2, 2, 2);
    put_word(bgra, 80, 0x40 | 0x1);
    put_word(bgra, 88, 32);
    put_word(bgra, 92, 0x00FF0000);
    put_word(bgra, 96, 0x0000FF00);
    put_word(bgra, 100, 0x000000FF);
    put_word(bgra, 104, 0xFF000000);
    for (int i = 0; i < 5; ++i) bgra.insert(bgra.end(), {char(255), 0, 0, char(255)});
    queue_render_image_file("?/dds", bgra);

    // A BC1 DDS of one block: both end colours pure red (RGB565 0xF800), every index 0.
    std::vector<char> bc1 = dds_header(4, 4, 1);
    put_word(bc1, 80, 0x4);
    std::memcpy(bc1.data() + 84, "DXT1", 4);
    bc1.insert(bc1.end(), {0x00, char(0xF8), 0x00, char(0xF8), 0, 0, 0, 0});
    queue_render_image_file("?/bc1", bc1);

    uikit::TextureHandle handle = 0;
    uikit::Vector2i size;
    ASSERT_TRUE(rml->load_texture(handle, size, "?/png"));
    EXPECT_EQ(size.x, 4);
    EXPECT_EQ(draw_texture(*this, ui, handle), sorvo::test::packRGBA(0, 200, 0, 255));
    ASSERT_TRUE(rml->load_texture(handle, size, "?/dds"));
    EXPECT_EQ(size.x, 2);
    EXPECT_EQ(draw_texture(*this, ui, handle), sorvo::test::packRGBA(0, 0, 255, 255));
    ASSERT_TRUE(rml->load_texture(handle, size, "?/bc1"));
    EXPECT_EQ(draw_texture(*this, ui, handle), sorvo::test::packRGBA(255, 0, 0, 255));
    // A DDS cut short is no texture.
    bc1.resize(bc1.size() - 1);
    queue_render_image_file("?/bc1-short", bc1);
    EXPECT_FALSE(rml->load_texture(handle, size, "?/bc1-short"));
    ui.reset();
}

TEST(UiUploadRows, PitchIsRoundedTo256Bytes) {
    EXPECT_EQ(upload_row_pitch(3), 256u);
    EXPECT_EQ(upload_row_pitch(64), 256u);
    EXPECT_EQ(upload_row_pitch(65), 512u);
    EXPECT_EQ(upload_row_pitch(1), 256u);
}

} // namespace
} // namespace morvexui::test
