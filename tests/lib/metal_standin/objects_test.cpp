#include <cstring>

#include "standin_fixture.h"

namespace metal_standin::test {
namespace {

using ObjectsStandin = StandinTest;

TEST_F(ObjectsStandin, LibrariesFromSourceAndFromBlobs) {
    NS::Error* error = nullptr;
    MTL::Library* compiled = device()->newLibrary(
        text("#include <metal_stdlib>\nvertex float4 vert(uint id [[vertex_id]]) { return 0; }\n"
             "fragment half4 frag() { return 0; }\nkernel void work(uint2 id [[thread_position_in_grid]]) {}\n"),
        nullptr, &error);
    ASSERT_NE(compiled, nullptr);
    // The source declares one vertex, one fragment and one kernel function, and each is listed by
    // name with its type.
    EXPECT_EQ(compiled->functionNames(), (std::map<std::string, MTL::FunctionType>{{"frag", MTL::FunctionTypeFragment},
                                                                                   {"vert", MTL::FunctionTypeVertex},
                                                                                   {"work", MTL::FunctionTypeKernel}}));
    error = nullptr;
    // The #error line makes compilation fail, so no library comes back and the error text mentions
    // error.
    ASSERT_EQ(device()->newLibrary(text("#error broken\nkernel void k() {}"), nullptr, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error->localizedDescription()->utf8String()).find("error"), std::string::npos);

    const std::vector<uint8_t> blob = libraryBlob({{MTL::FunctionTypeKernel, "main"}});
    dispatch_data_t data = dispatch_data_create(blob.data(), blob.size(), nullptr, nullptr);
    // The library is used after the data is released below, so loading does not depend on the
    // caller keeping it.
    MTL::Library* loaded = device()->newLibrary(data, &error);
    dispatch_release(data);
    ASSERT_NE(loaded, nullptr);
    MTL::FunctionConstantValues* constants = MTL::FunctionConstantValues::alloc()->init();
    const uint32_t seven = 7;
    // The constant 7 is stored at index 3, and the function reads it back at that same index.
    constants->setConstantValue(&seven, MTL::DataTypeUInt, 3);
    MTL::Function* function = loaded->newFunction(text("main"), constants, &error);
    constants->release();
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->constants.at(3).second, 7u);
    error = nullptr;
    ASSERT_EQ(loaded->newFunction(text("other"), nullptr, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->localizedDescription()->utf8String(), "Function other was not found in the library.");

    // This short blob is refused with the fixed message checked below.
    const char garbage[] = "MTLB\x01\x02";
    data = dispatch_data_create(garbage, sizeof(garbage), nullptr, nullptr);
    error = nullptr;
    EXPECT_EQ(device()->newLibrary(data, &error), nullptr);
    dispatch_release(data);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->localizedDescription()->utf8String(), "Invalid library file");

    // Only the next newFunction call fails; the one after it succeeds.
    failNext("newFunction");
    EXPECT_EQ(loaded->newFunction(text("main"), nullptr, &error), nullptr);
    MTL::Function* again = loaded->newFunction(text("main"), nullptr, &error);
    EXPECT_NE(again, nullptr);
    again->release();
    function->release();
    loaded->release();
    compiled->release();
}

// Argument slots are 8 bytes per index; encoding writes GPU addresses and
// resource ids there, and refuses indices outside the layout or of another
// kind.
TEST_F(ObjectsStandin, ArgumentEncoderWritesSlots) {
    MTL::ArgumentDescriptor* pointer = MTL::ArgumentDescriptor::argumentDescriptor();
    pointer->setDataType(MTL::DataTypePointer);
    pointer->setIndex(0);
    MTL::ArgumentDescriptor* textures = MTL::ArgumentDescriptor::argumentDescriptor();
    textures->setDataType(MTL::DataTypeTexture);
    textures->setIndex(2);
    textures->setArrayLength(3);
    const NS::Object* list[] = {pointer, textures};
    MTL::ArgumentEncoder* encoder = device()->newArgumentEncoder(NS::Array::array(list, 2));
    ASSERT_NE(encoder, nullptr);
    // The pointer takes index 0 and the three textures take indices 2 to 4, so there are five
    // 8-byte slots, or 40 bytes.
    EXPECT_EQ(encoder->encodedLength(), 40u);

    MTL::Buffer* arguments = device()->newBuffer(256, MTL::ResourceStorageModeShared);
    MTL::Buffer* data = device()->newBuffer(64, MTL::ResourceStorageModePrivate);
    MTL::TextureDescriptor* descriptor = MTL::TextureDescriptor::alloc()->init();
    descriptor->setWidth(4);
    descriptor->setHeight(4);
    MTL::Texture* texture = device()->newTexture(descriptor);
    descriptor->release();
    ASSERT_NE(texture, nullptr);

    // No argument buffer is set yet, so this call is reported and writes nothing.
    encoder->setBuffer(data, 16, 0);
    EXPECT_EQ(takeMisuses().size(), 1u);
    encoder->setArgumentBuffer(arguments, 64);
    encoder->setBuffer(data, 16, 0);
    // Index 4 is the last slot of the texture array.
    encoder->setTexture(texture, 4);
    encoder->setTexture(texture, 1);
    encoder->setSamplerState(nullptr, 2);
    // Index 1 falls in the gap of the layout, and index 2 holds a texture, not a sampler.
    EXPECT_EQ(takeMisuses().size(), 2u);
    uint64_t slots[5] = {};
    memcpy(slots, static_cast<uint8_t*>(arguments->contents()) + 64, sizeof(slots));
    // Slot 0 holds the data buffer's GPU address plus the 16-byte offset.
    EXPECT_EQ(slots[0], data->gpuAddress() + 16);
    EXPECT_EQ(slots[4], texture->gpuResourceID()._impl);
    EXPECT_EQ(slots[1], 0u);
    // A private buffer has no CPU contents.
    EXPECT_EQ(data->contents(), nullptr);
    texture->release();
    data->release();
    arguments->release();
    encoder->release();
}

TEST_F(ObjectsStandin, TexturesViewsAndTextureBuffers) {
    MTL::TextureDescriptor* descriptor = MTL::TextureDescriptor::alloc()->init();
    descriptor->setWidth(16);
    descriptor->setHeight(8);
    descriptor->setMipmapLevelCount(5);
    descriptor->setArrayLength(12);
    descriptor->setTextureType(MTL::TextureType2DArray);
    descriptor->setUsage(
        static_cast<MTL::TextureUsage>(MTL::TextureUsageShaderRead | MTL::TextureUsagePixelFormatView));
    MTL::Texture* texture = device()->newTexture(descriptor);
    ASSERT_NE(texture, nullptr);
    MTL::Texture* view = texture->newTextureView(
        MTL::PixelFormatR32Float, MTL::TextureTypeCubeArray, NS::Range::Make(2, 3), NS::Range::Make(0, 12),
        MTL::TextureSwizzleChannels::Make(MTL::TextureSwizzleRed, MTL::TextureSwizzleZero, MTL::TextureSwizzleOne,
                                          MTL::TextureSwizzleRed));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentTexture(), texture);
    // Level 2 of a 16-wide texture is 16 >> 2 = 4 wide.
    EXPECT_EQ(view->width(), 4u);
    EXPECT_EQ(view->swizzleChannels().green, MTL::TextureSwizzleZero);
    // This view asks for levels 4 and 5 of a texture that has five levels, and it is refused with
    // one misuse.
    EXPECT_EQ(texture->newTextureView(MTL::PixelFormatR32Float, MTL::TextureType2D, NS::Range::Make(4, 2),
                                      NS::Range::Make(0, 1), MTL::TextureSwizzleChannels()),
              nullptr);
    EXPECT_EQ(takeMisuses().size(), 1u);

    // A multisample type needs a sample count above one, and the other way round.
    descriptor->setMipmapLevelCount(1);
    descriptor->setArrayLength(1);
    descriptor->setTextureType(MTL::TextureType2D);
    descriptor->setSampleCount(4);
    // A plain 2D type with four samples is refused.
    EXPECT_EQ(device()->newTexture(descriptor), nullptr);
    EXPECT_EQ(takeMisuses().size(), 1u);
    descriptor->release();

    MTL::Buffer* buffer = device()->newBuffer(100, MTL::ResourceStorageModeShared);
    // The 25 R32Float elements take 4 bytes each, 100 bytes in all, which exactly fills the buffer
    // from offset 0.
    MTL::Texture* elements = buffer->newTexture(
        MTL::TextureDescriptor::textureBufferDescriptor(MTL::PixelFormatR32Float, 25, MTL::ResourceStorageModeShared,
                                                        MTL::TextureUsageShaderRead),
        0, 256);
    ASSERT_NE(elements, nullptr);
    EXPECT_EQ(elements->buffer(), buffer);
    EXPECT_EQ(elements->width(), 25u);
    EXPECT_EQ(elements->bufferBytesPerRow(), 256u);
    elements->release();
    buffer->release();
    view->release();
    texture->release();
}

TEST_F(ObjectsStandin, DevicesFollowTheSystemProfile) {
    SystemProfile profile;
    profile.gpus.resize(2);
    profile.gpus[1].name = "Second";
    profile.gpus[1].families = {MTL::GPUFamilyMac2};
    profile.gpus[1].unansweredSelectors = {"supportsCounterSampling:"};
    profile.defaultGpu = 1;
    setSystem(profile);
    NS::Array* all = MTL::CopyAllDevices();
    ASSERT_EQ(all->count(), 2u);
    MTL::Device* second = all->object<MTL::Device>(1);
    EXPECT_STREQ(second->name()->utf8String(), "Second");
    MTL::Device* chosen = MTL::CreateSystemDefaultDevice();
    // defaultGpu 1 selects the second device.
    EXPECT_EQ(chosen, second);
    // The created device and the copied array are both released here, so the live count stays
    // balanced.
    chosen->release();
    all->release();
    EXPECT_TRUE(systemDevice(0)->supportsFamily(MTL::GPUFamilyApple7));
    // The second device was given only the Mac2 family.
    EXPECT_FALSE(second->supportsFamily(MTL::GPUFamilyApple1));
    EXPECT_FALSE(second->respondsToSelector(sel_registerName("supportsCounterSampling:")));
    // Calling a selector the device does not answer returns false and is reported once.
    EXPECT_FALSE(second->supportsCounterSampling(MTL::CounterSamplingPointAtStageBoundary));
    EXPECT_EQ(takeMisuses().size(), 1u);

    profile.defaultGpu = -1;
    setSystem(profile);
    // With defaultGpu set to -1 no default device exists.
    EXPECT_EQ(MTL::CreateSystemDefaultDevice(), nullptr);
    setSystem(SystemProfile());
}

TEST_F(ObjectsStandin, LayersHandOutAndPresentDrawables) {
    CA::MetalLayer* layer = CA::MetalLayer::layer();
    // A layer with no device gives no drawable and reports a misuse.
    EXPECT_EQ(layer->nextDrawable(), nullptr);
    EXPECT_EQ(takeMisuses().size(), 1u);
    layer->setDevice(device());
    layer->setPixelFormat(MTL::PixelFormatBGRA8Unorm);
    layer->setDrawableSize(CGSize{64, 32});
    CA::MetalDrawable* drawable = layer->nextDrawable();
    ASSERT_NE(drawable, nullptr);
    // The drawable's texture takes the layer's drawable size and pixel format.
    EXPECT_EQ(drawable->texture()->width(), 64u);
    EXPECT_EQ(drawable->texture()->pixelFormat(), MTL::PixelFormatBGRA8Unorm);
    drawable->present();
    layer->setDrawablesAvailable(false);
    // While drawables are unavailable this returns nullptr without a report.
    EXPECT_EQ(layer->nextDrawable(), nullptr);
    EXPECT_EQ(layer->drawablesHandedOut(), std::vector<uint64_t>{drawable->serial});
    EXPECT_EQ(layer->presentedDrawables(), std::vector<uint64_t>{drawable->serial});
}

TEST_F(ObjectsStandin, InjectedFailuresAreConsumedOnce) {
    // The count of 2 makes the next two newBuffer calls fail.
    failNext("newBuffer", 2);
    EXPECT_EQ(device()->newBuffer(16, MTL::ResourceStorageModeShared), nullptr);
    EXPECT_EQ(device()->newBuffer(16, MTL::ResourceStorageModeShared), nullptr);
    MTL::Buffer* buffer = device()->newBuffer(16, MTL::ResourceStorageModeShared);
    ASSERT_NE(buffer, nullptr);
    buffer->release();
    // Failed calls are recorded too: two failures plus one success.
    EXPECT_EQ(device()->recorder().countNamed("newBuffer"), 3u);
}

} // namespace
} // namespace metal_standin::test
