// The mod image functions: numbering, guest byte order, and the fatal checks.
#include "ui_fixture.h"

#include "morvexui/ui_api_images.h"
#include "ui_image_queue.h"

#include "morvex_abi/guest_memory.h"

#include <unistd.h>

#include <vector>

namespace morvexui::test {
namespace {

class ImageApi : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The first 64 KiB of emulated memory stand for RDRAM; calls only touch that much.
        memory.assign(0x10000, 0);
        ctx = {};
        ctx.r29 = 0xFFFFFFFF80008000ull;
    }
    uint8_t* rdram() { return memory.data(); }
    void args(uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0) {
        ctx.r4 = uint64_t(int64_t(int32_t(a0)));
        ctx.r5 = a1;
        ctx.r6 = a2;
    }
    std::vector<uint8_t> memory;
    morvex_context ctx;
    // The calling mod, as the mod loader's shim names it.
    static constexpr uint64_t mod = 0;
};

// The guest fills an RDRAM range, two exports turn it into textures, and the test checks each
// texture's number, kind and bytes as they come off the render queue.
TEST_F(ImageApi, TexturesAreNumberedAndCarryGuestBytesInOrder) {
    ImageFromBytes drained;
    // Empties the render image queue first, so the two dequeues below see only this test's
    // textures and none left by earlier tests.
    while (try_dequeue_render_image(drained)) {
    }
    // Byte i holds 0x11 * (i + 1), so bytes 0 and 3 are 0x11 and 0x44. The 16 bytes are exactly
    // one 2 x 2 RGBA32 image.
    for (uint32_t i = 0; i < 16; ++i) morvex::write_u8(rdram(), 0x80001000u + i, uint8_t(0x11 * (i + 1)));
    args(0x80001000u, 2, 2);
    morvexui_create_texture_rgba32(rdram(), &ctx, mod);
    const uint32_t first = uint32_t(ctx.r2);
    // The same guest bytes again, this time passed as a 4-byte encoded file instead of raw pixels.
    // Its number must be the one after the first texture's.
    args(0x80001000u, 4);
    morvexui_create_texture_image_bytes(rdram(), &ctx, mod);
    EXPECT_EQ(uint32_t(ctx.r2), first + 1);
    ImageFromBytes image;
    ASSERT_TRUE(try_dequeue_render_image(image));
    // A texture is queued under "?/mod_api/" followed by its number, the same form that image
    // views put in their src attribute.
    EXPECT_EQ(image.name, "?/mod_api/" + std::to_string(first));
    EXPECT_EQ(image.kind, ImageFromBytes::Kind::Rgba32);
    ASSERT_EQ(image.bytes.size(), 16u);
    EXPECT_EQ(uint8_t(image.bytes[0]), 0x11);
    EXPECT_EQ(uint8_t(image.bytes[3]), 0x44);
    ASSERT_TRUE(try_dequeue_render_image(image));
    EXPECT_EQ(image.kind, ImageFromBytes::Kind::File);
    EXPECT_EQ(image.bytes.size(), 4u);
}

TEST_F(ImageApi, ImageViewsNameTheirTextureAndTheRootIsAnElement) {
    const ContextId context = create_mod_context(mod);
    context.open();
    // a0 is the context, a1 the parent (here the root) and a2 the texture number that ends up in
    // the src attribute.
    args(context.slot_id, root_element_id.slot_id, 99);
    morvexui_create_imageview(rdram(), &ctx, mod);
    const ResourceId id{uint32_t(ctx.r2)};
    EXPECT_TRUE(id.is_element());
    EXPECT_EQ(id.as_element()->get_toolkit_element()->get_attribute_or("src"), "?/mod_api/99");
    // The root takes a texture too, because its handle resolves to an element of the open context.
    args(root_element_id.slot_id, 5);
    morvexui_set_imageview_texture(rdram(), &ctx, mod);
    EXPECT_EQ(context.get_root_element()->get_toolkit_element()->get_attribute_or("src"), "?/mod_api/5");
    context.close();
}

TEST_F(ImageApi, MisuseEndsTheProcessWithItsMessage) {
    // The threadsafe style re-runs the test body in a fresh child process for each death
    // assertion, so the setup calls above run again there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    args(0x80001000u, 1, 1);
    morvexui_create_texture_rgba32(rdram(), &ctx, mod);
    const uint32_t number = uint32_t(ctx.r2);
    args(number);
    // The first destroy succeeds. The second one, inside the death test, names a texture that no
    // longer exists.
    morvexui_destroy_texture(rdram(), &ctx, mod);
    EXPECT_EXIT(
        {
            dup2(2, 1);
            morvexui_destroy_texture(rdram(), &ctx, mod);
        },
        ::testing::ExitedWithCode(1),
        "Fatal error in mod - attempted to destroy texture that doesn't exist!.*Function release_texture, at file "
        "src/ui/ui_api_images:42");
    // Another mod's texture does not exist for this one; its maker can still destroy it.
    args(0x80001000u, 1, 1);
    morvexui_create_texture_rgba32(rdram(), &ctx, mod);
    const uint32_t owned = uint32_t(ctx.r2);
    args(owned);
    EXPECT_EXIT(
        {
            dup2(2, 1);
            morvexui_destroy_texture(rdram(), &ctx, mod + 1);
        },
        ::testing::ExitedWithCode(1), "Fatal error in mod - attempted to destroy texture that doesn't exist!");
    // The owning mod can still destroy the texture, which also cleans up.
    morvexui_destroy_texture(rdram(), &ctx, mod);
    const ContextId context = create_mod_context(mod);
    context.open();
    Style* style = context.create_style();
    // A style's handle resolves, but not to an element, so setting its texture is fatal.
    args(style->get_resource_id().slot_id, 1);
    EXPECT_EXIT(
        {
            dup2(2, 1);
            morvexui_set_imageview_texture(rdram(), &ctx, mod);
        },
        ::testing::ExitedWithCode(1), "attempted to set texture of non-element.*ui_api_images:116");
    context.close();
    // Guest ranges outside RDRAM and oversized images are refused, not read.
    const std::tuple<uint32_t, uint32_t, uint32_t> bad[] = {
        {0x7FFFFFF0u, 1, 1},          // below KSEG0
        {0x9FFFFFF0u, 4, 4},          // runs past the usable 512 MiB
        {0x80000000u, 20000, 1},      // wider than any texture
        {0x80000000u, 16384, 16384},  // 1 GiB of pixels: past RDRAM
    };
    // Each row must fail before any byte is read. 0x9FFFFFF0 plus 4 x 4 x 4 = 64 bytes crosses
    // 0xA0000000, and 16384 x 16384 x 4 bytes is 2^30.
    for (const auto& [address, width, height] : bad) {
        args(address, width, height);
        EXPECT_EXIT(
            {
                dup2(2, 1);
                morvexui_create_texture_rgba32(rdram(), &ctx, mod);
            },
            ::testing::ExitedWithCode(1), "Fatal error in mod - attempted to create a texture");
    }
}

} // namespace
} // namespace morvexui::test
