// Textures from PNG and DDS files written by the test: their staging layouts,
// what reaches the GPU, and what a pack's untrusted file is refused for.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "texture_device_fixture.h"

namespace Vesk::test {
namespace {

using namespace sorvo;

constexpr uint32_t DXGI_R8G8B8A8_UNORM_SRGB = 29;
constexpr uint32_t DXGI_BC1_UNORM = 71;

struct Loaded {
    std::unique_ptr<Texture> texture;
    std::unique_ptr<RenderBuffer> staging;
    std::string errors;
};

class TextureImagesOnDevice : public TextureCacheOnDevice {
protected:
    // Records the upload on the fixture's list and waits for it.
    Loaded load(const std::vector<uint8_t>& file) {
        Loaded result;
        list->begin();
        testing::internal::CaptureStderr();
        result.texture = TextureCache::loadTextureFromBytes(device.get(), list.get(), file, result.staging, nullptr,
                                                            nullptr);
        result.errors = testing::internal::GetCapturedStderr();
        submitAndWait();
        return result;
    }

    // Bytes [offset, offset + size) of the staging buffer.
    static std::vector<uint8_t> staged(RenderBuffer& buffer, uint64_t offset, uint64_t size) {
        const auto* bytes = static_cast<const uint8_t*>(buffer.map());
        std::vector<uint8_t> copy(bytes + offset, bytes + offset + size);
        buffer.unmap();
        return copy;
    }
};

std::vector<uint32_t> gradient(uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            pixels[y * width + x] = (x * 5) | (y * 3) << 8 | ((x ^ y) & 0xFF) << 16 | 0xFF000000u;
        }
    }
    return pixels;
}

// BC1 blocks of every level, largest first; each block's bytes name it.
std::vector<uint8_t> bc1Levels(uint32_t width, uint32_t height, uint32_t levels, std::vector<uint64_t>& sizes) {
    std::vector<uint8_t> data;
    for (uint32_t m = 0; m < levels; m++) {
        const uint32_t w = std::max(width >> m, 1u);
        const uint32_t h = std::max(height >> m, 1u);
        const uint64_t size = uint64_t((w + 3) / 4) * ((h + 3) / 4) * 8;
        sizes.push_back(size);
        for (uint64_t i = 0; i < size; i++) data.push_back(uint8_t(i * 7 + m * 31));
    }
    return data;
}

TEST_F(TextureImagesOnDevice, PNGRowsArePaddedTo256BytesAndUploadAsRGBA8) {
    struct Case {
        uint32_t width;
        uint32_t height;
        int channels;
        uint64_t pitch;
    };
    const Case cases[] = {{100, 50, 4, 512}, {64, 64, 4, 256}, {20, 10, 1, 256}, {7, 3, 3, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " channels " << c.channels);
        std::vector<uint32_t> pixels = gradient(c.width, c.height);
        Loaded loaded = load(encodePNG(c.width, c.height, pixels, c.channels));
        ASSERT_NE(loaded.texture, nullptr);
        const Texture& t = *loaded.texture;
        EXPECT_EQ(t.format, RenderFormat::R8G8B8A8_UNORM);
        EXPECT_EQ(t.mipmaps, 1u);
        EXPECT_EQ(t.memorySize, c.pitch * c.height);
        // Grey and RGB files become RGBA8: grey everywhere, opaque.
        for (uint32_t& pixel : pixels) {
            if (c.channels == 1) pixel = (pixel & 0xFF) * 0x010101u | 0xFF000000u;
            if (c.channels == 3) pixel |= 0xFF000000u;
        }
        const std::vector<uint8_t> lastRow = staged(*loaded.staging, c.pitch * (c.height - 1), c.width * 4);
        EXPECT_EQ(memcmp(lastRow.data(), &pixels[size_t(c.width) * (c.height - 1)], c.width * 4), 0);
        EXPECT_EQ(readRGBA(t), pixels);
    }
}

TEST_F(TextureImagesOnDevice, DDSLevelsStartOn512BytesWithRowsOf256) {
    // 100 x 60 BC1 with three levels: 200-, 104- and 56-byte rows padded to
    // 256, 15, 8 and 4 block rows at 0, 4096 and 6144.
    std::vector<uint64_t> sizes;
    std::vector<uint8_t> data = bc1Levels(100, 60, 3, sizes);
    Loaded loaded = load(encodeDDS(DXGI_BC1_UNORM, 100, 60, 3, data));
    ASSERT_NE(loaded.texture, nullptr);
    const Texture& t = *loaded.texture;
    EXPECT_EQ(t.format, RenderFormat::BC1_UNORM);
    EXPECT_EQ(t.width, 100u);
    EXPECT_EQ(t.height, 60u);
    EXPECT_EQ(t.mipmaps, 3u);
    EXPECT_EQ(t.memorySize, 7168u);
    const uint64_t offsets[] = {0, 4096, 6144};
    const uint64_t rowBytes[] = {200, 104, 56};
    uint64_t source = 0;
    for (uint32_t m = 0; m < 3; m++) {
        for (uint64_t row = 0; row * rowBytes[m] < sizes[m]; row++) {
            const std::vector<uint8_t> bytes = staged(*loaded.staging, offsets[m] + row * 256, rowBytes[m]);
            ASSERT_EQ(memcmp(bytes.data(), data.data() + source + row * rowBytes[m], rowBytes[m]), 0)
                << "level " << m << " row " << row;
        }
        source += sizes[m];
    }

    // What reaches the GPU is each level's blocks.
    sizes.clear();
    data = bc1Levels(64, 32, 3, sizes);
    loaded = load(encodeDDS(DXGI_BC1_UNORM, 64, 32, 3, data));
    ASSERT_NE(loaded.texture, nullptr);
    source = 0;
    for (uint32_t m = 0; m < 3; m++) {
        const std::vector<uint8_t> level =
            readTexture(loaded.texture->texture.get(), RenderFormat::BC1_UNORM, 64 >> m, 32 >> m, m);
        EXPECT_EQ(level, std::vector<uint8_t>(data.begin() + ptrdiff_t(source),
                                              data.begin() + ptrdiff_t(source + sizes[m])))
            << "level " << m;
        source += sizes[m];
    }
}

TEST_F(TextureImagesOnDevice, BlockTexturesAreRoundedUpToWholeBlocks) {
    std::vector<uint64_t> sizes;
    Loaded six = load(encodeDDS(DXGI_BC1_UNORM, 6, 6, 1, bc1Levels(6, 6, 1, sizes)));
    ASSERT_NE(six.texture, nullptr);
    EXPECT_EQ(six.texture->width, 8u);
    EXPECT_EQ(six.texture->height, 8u);
    // 17 halves to 8 in the file but the rounded 20 to 10 in the texture: the
    // level's extra block row and column come from zeroed staging, never from
    // past the level or the buffer (the validation layer checks every copy).
    sizes.clear();
    Loaded odd = load(encodeDDS(DXGI_BC1_UNORM, 17, 17, 2, bc1Levels(17, 17, 2, sizes)));
    ASSERT_NE(odd.texture, nullptr);
    EXPECT_EQ(odd.texture->width, 20u);
    EXPECT_EQ(odd.texture->mipmaps, 2u);
    const std::vector<uint8_t> padding = staged(*odd.staging, 1536 + 2 * 256, 256);
    EXPECT_EQ(padding, std::vector<uint8_t>(256, 0));
}

TEST_F(TextureImagesOnDevice, UntrustedFilesAreRefusedWithALine) {
    const uint32_t largest = uint32_t(device->getCapabilities().maxTextureSize);
    std::vector<uint8_t> cube = encodeDDS(28, 4, 4, 1, std::vector<uint8_t>(64 * 6));
    cube[80] = 0x40;       // legacy RGB masks instead of the DX10 header
    cube[88] = 32;         // bits
    cube[92] = 0xFF;       // red mask
    cube[97] = 0xFF;       // green mask
    cube[102] = 0xFF;      // blue mask
    cube[113] = 0x02;      // caps2: cube map
    std::vector<uint64_t> sizes;
    std::vector<uint8_t> truncated = encodeDDS(DXGI_BC1_UNORM, 64, 64, 3, bc1Levels(64, 64, 3, sizes));
    truncated.resize(truncated.size() - 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string line;
    };
    const Case cases[] = {
        {"empty", {}, ""},
        {"three bytes", {0x89, 0x50, 0x4E}, ""},
        {"neither image", std::vector<uint8_t>(64, 'x'), ""},
        {"sRGB RGBA8", encodeDDS(DXGI_R8G8B8A8_UNORM_SRGB, 4, 4, 1, std::vector<uint8_t>(64)),
         "DDS texture refused: DXGI format 29 has no hardware counterpart.\n"},
        {"cube map", cube, "DDS texture refused: the DDS format is not supported.\n"},
        {"last level cut short", truncated, "DDS texture refused: the DDS file is truncated.\n"},
        {"wider than the device", encodePNG(largest + 1, 1, solid(largest + 1, 1, 0xFF00FF00u)),
         "Texture refused: " + std::to_string(largest + 1) + " by 1 is larger than the device's largest texture (" +
             std::to_string(largest) + ").\n"},
    };
    for (const Case& c : cases) {
        Loaded loaded = load(c.file);
        EXPECT_EQ(loaded.texture, nullptr) << c.name;
        EXPECT_EQ(loaded.errors, c.line) << c.name;
    }
}

// Damaged DDS files from a pack: whatever their headers claim, a texture is
// either refused or uploaded from inside the file (the validation layer checks
// every copy; the sanitizer build checks every read).
TEST_F(TextureImagesOnDevice, DamagedDDSFilesAreRefusedOrReadInsideTheirBytes) {
    std::vector<uint64_t> sizes;
    const std::vector<uint8_t> good = encodeDDS(DXGI_BC1_UNORM, 24, 12, 4, bc1Levels(24, 12, 4, sizes));
    // Header fields worth damaging: flags, height, width, mip count, the
    // pixel format's flags, the DXGI format, dimension and array size.
    const size_t fields[] = {8, 12, 16, 28, 80, 128, 132, 140};
    std::mt19937 random(41);
    for (int i = 0; i < 300; i++) {
        std::vector<uint8_t> file = good;
        const size_t field = fields[random() % std::size(fields)];
        const uint32_t values[] = {0, 1, 2, 3, 6, 28, 71, 98, 255, 4096, 0xFFFFFFFFu, uint32_t(random())};
        const uint32_t value = values[random() % std::size(values)];
        memcpy(file.data() + field, &value, 4);
        file.resize(random() % 2 == 0 ? file.size() : random() % (file.size() + 1));
        Loaded loaded = load(file);
        if (loaded.texture != nullptr) {
            EXPECT_LE(loaded.texture->memorySize, uint64_t(1) << 24);
        }
    }
}

} // namespace
} // namespace Vesk::test
