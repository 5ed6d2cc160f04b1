/*
 * Checks dds::read, which parses an in-memory DDS file into an Image. The Image holds a format, a
 * DXGI number and mip levels with offset, size, row bytes and rows. make_file builds the test
 * files from a Header: the 128-byte legacy header, an optional 20-byte DX10 extension at offset
 * 128, then filler bytes of 0xAB. The tests cover level layout, naming of formats from legacy
 * masks, FourCC codes and DX10 numbers, and the error each malformed file gets. A final fuzz run
 * damages and truncates files and checks that no level reaches past the end.
 */
#include "dds/dds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using dds::Error;
using dds::Format;

// Defaults describe a valid 4 by 4 image with one level. The flags say caps, height, width and
// pixel format are present, and pf_flags marks RGB data with alpha in 32-bit RGBA masks. The DX10
// fields are written only when dx10 is set; dimension 3 is a two-dimensional texture.
struct Header {
    uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000;
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t mips = 1;
    uint32_t pf_flags = 0x40 | 0x1;
    uint32_t fourcc = 0;
    uint32_t bits = 32;
    uint32_t masks[4] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    uint32_t caps2 = 0;
    bool dx10 = false;
    uint32_t dxgi = 0;
    uint32_t dimension = 3;
    uint32_t misc = 0;
    uint32_t array_size = 1;
};

// Packs four characters little-endian, the first in the low byte, as they lie in the file.
constexpr uint32_t fourcc(const char* s) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Grows the file when needed, so writing DX10 fields past byte 128 extends it. The value is copied
// in host byte order, which matches the file's little-endian layout on a little-endian host.
void put(std::vector<uint8_t>& file, size_t offset, uint32_t value) {
    if (file.size() < offset + 4) file.resize(offset + 4);
    std::memcpy(file.data() + offset, &value, 4);
}

std::vector<uint8_t> make_file(const Header& h, size_t data_bytes) {
    std::vector<uint8_t> file(128, 0);
    put(file, 0, fourcc("DDS "));
    put(file, 4, 124);
    // The mip count flag 0x20000 is added only when there is more than one level; height comes
    // before width, and the pixel format block (size 32) starts at offset 76.
    put(file, 8, h.flags | (h.mips > 1 ? 0x20000u : 0u));
    put(file, 12, h.height);
    put(file, 16, h.width);
    put(file, 28, h.mips);
    put(file, 76, 32);
    // A DX10 file stores FourCC flag 0x4 with code DX10 instead of the header's own pixel format.
    put(file, 80, h.dx10 ? 0x4u : h.pf_flags);
    put(file, 84, h.dx10 ? fourcc("DX10") : h.fourcc);
    put(file, 88, h.bits);
    for (int i = 0; i < 4; ++i) put(file, 92 + 4 * i, h.masks[i]);
    put(file, 112, h.caps2);
    // The extension holds the DXGI number, dimension, misc flags, array size and a final zero
    // word, which puts the pixel data at 148.
    if (h.dx10) {
        put(file, 128, h.dxgi);
        put(file, 132, h.dimension);
        put(file, 136, h.misc);
        put(file, 140, h.array_size);
        put(file, 144, 0);
    }
    // Pixel data follows the header or the extension, filled with 0xAB.
    file.resize(file.size() + data_bytes, 0xAB);
    return file;
}

// A 5 by 3 RGBA image with 3 levels: level 0 has rows of 5*4 = 20 bytes and 60 bytes in all. Level
// 1 is 2 by 1, halved and rounded down, starting at 128+60. Level 2 is 1 by 1 in 4 bytes. The data
// given is exactly 60+8+4 = 72 bytes.
TEST(DdsReader, LaysOutEveryLevel) {
    Header rgba;
    rgba.width = 5;
    rgba.height = 3;
    rgba.mips = 3;
    dds::Image image;
    ASSERT_EQ(dds::read(make_file(rgba, 5 * 3 * 4 + 2 * 1 * 4 + 4), image), Error::None);
    EXPECT_EQ(image.format, Format::R8G8B8A8Unorm);
    ASSERT_EQ(image.levels.size(), 3u);
    EXPECT_EQ(image.levels[0].offset, 128u);
    EXPECT_EQ(image.levels[0].row_bytes, 20u);
    EXPECT_EQ(image.levels[1].width, 2u);
    EXPECT_EQ(image.levels[1].height, 1u);
    EXPECT_EQ(image.levels[1].offset, 128u + 60u);
    EXPECT_EQ(image.levels[2].size, 4u);

    // BC1 through DX10 number 71: 10 by 6 pixels round up to 3 by 2 blocks of 8 bytes, giving 24
    // bytes a row and 2 block rows.
    Header bc1;
    bc1.dx10 = true;
    bc1.dxgi = 71;
    bc1.width = 10;
    bc1.height = 6;
    ASSERT_EQ(dds::read(make_file(bc1, 3 * 2 * 8), image), Error::None);
    EXPECT_EQ(image.format, Format::BC1Unorm);
    EXPECT_EQ(image.levels[0].offset, 148u);
    EXPECT_EQ(image.levels[0].row_bytes, 24u);
    EXPECT_EQ(image.levels[0].rows, 2u);

    // A legacy FourCC of DXT5 is read as BC3.
    Header dxt5;
    dxt5.pf_flags = 0x4;
    dxt5.fourcc = fourcc("DXT5");
    ASSERT_EQ(dds::read(make_file(dxt5, 16), image), Error::None);
    EXPECT_EQ(image.format, Format::BC3Unorm);

    // Swapping the red and blue masks gives the BGRA format.
    Header bgra;
    bgra.masks[0] = 0x00FF0000;
    bgra.masks[2] = 0x000000FF;
    ASSERT_EQ(dds::read(make_file(bgra, 64), image), Error::None);
    EXPECT_EQ(image.format, Format::B8G8R8A8Unorm);

    // A mip count past the halvings to 1 by 1 is capped (4 by 4 has 3 levels).
    Header many;
    many.mips = 12;
    ASSERT_EQ(dds::read(make_file(many, 64 + 16 + 4), image), Error::None);
    EXPECT_EQ(image.levels.size(), 3u);
}

// For each way of naming a format, the reported DXGI number must match, and the Format is Unknown
// where the enum has no entry. Level 0's row bytes must equal the number's block bytes times 4
// pixels, or times one block for compressed formats, since the default width is 4.
TEST(DdsReader, NamesEveryFormatByItsDxgiNumber) {
    struct Case {
        const char* name;
        Header header;
        uint32_t dxgi;
        Format format;
    };
    auto legacy = [](uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        Header h;
        h.pf_flags = flags;
        h.bits = bits;
        h.masks[0] = r;
        h.masks[1] = g;
        h.masks[2] = b;
        h.masks[3] = a;
        return h;
    };
    auto code = [](uint32_t value) {
        Header h;
        h.pf_flags = 0x4;
        h.fourcc = value;
        return h;
    };
    auto dx10 = [](uint32_t dxgi) {
        Header h;
        h.dx10 = true;
        h.dxgi = dxgi;
        return h;
    };
    // Legacy masks and codes map to DXGI numbers. For example, 16-bit masks 0xF800, 0x7E0 and 0x1F
    // give 85, and D3D code 113 gives 10, the same number as DX10's 10. The 4096 filler bytes
    // cover any level here.
    const Case cases[] = {
        {"RGBA masks", legacy(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 28, Format::R8G8B8A8Unorm},
        {"BGRX masks", legacy(0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0), 88, Format::B8G8R8A8Unorm},
        {"R16G16 masks", legacy(0x40, 32, 0xFFFF, 0xFFFF0000, 0, 0), 35, Format::Unknown},
        {"B5G6R5 masks", legacy(0x40, 16, 0xF800, 0x7E0, 0x1F, 0), 85, Format::Unknown},
        {"luminance", legacy(0x20000, 8, 0xFF, 0, 0, 0), 61, Format::Unknown},
        {"alpha only", legacy(0x2, 8, 0, 0, 0, 0xFF), 65, Format::Unknown},
        {"DXT1", code(fourcc("DXT1")), 71, Format::BC1Unorm},
        {"BC5S", code(fourcc("BC5S")), 84, Format::Unknown},
        {"D3D half floats", code(113), 10, Format::Unknown},
        {"DX10 R16G16B16A16_FLOAT", dx10(10), 10, Format::Unknown},
        {"DX10 R32G32B32_FLOAT", dx10(6), 6, Format::Unknown},
        {"DX10 BC7", dx10(98), 98, Format::BC7Unorm},
        {"DX10 BC6H", dx10(95), 95, Format::Unknown},
    };
    for (const Case& c : cases) {
        dds::Image image;
        ASSERT_EQ(dds::read(make_file(c.header, 4096), image), Error::None) << c.name;
        EXPECT_EQ(image.dxgi_format, c.dxgi) << c.name;
        EXPECT_EQ(image.format, c.format) << c.name;
        const uint32_t units = dds::dxgi_is_block_compressed(c.dxgi) ? 1 : 4;
        EXPECT_EQ(image.levels[0].row_bytes, units * dds::dxgi_block_bytes(c.dxgi)) << c.name;
    }

    // A one-dimensional image is one row.
    Header line = dx10(28);
    // Dimension 2 marks a one-dimensional texture; 8 pixels of 4 bytes make the 32-byte level.
    line.dimension = 2;
    line.height = 1;
    line.width = 8;
    dds::Image image;
    ASSERT_EQ(dds::read(make_file(line, 32), image), Error::None);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(image.levels[0].size, 32u);
}

// Each malformed file must get its own error and leave image.levels empty, so a failed read leaves
// no partial layout behind.
TEST(DdsReader, RefusesWhatItCannotTake) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        Error expected;
    };
    Header ok;
    Header cube;
    cube.caps2 = 0x200;
    Header huge;
    huge.width = 16385;
    Header empty;
    empty.height = 0;
    Header odd_masks;
    odd_masks.masks[0] = 0xF800;
    Header unknown_fourcc;
    unknown_fourcc.pf_flags = 0x4;
    unknown_fourcc.fourcc = fourcc("ABCD");
    Header array;
    array.dx10 = true;
    array.dxgi = 28;
    array.array_size = 6;
    Header dx10_cube;
    dx10_cube.dx10 = true;
    dx10_cube.dxgi = 28;
    dx10_cube.misc = 0x4;
    Header volume;
    volume.dx10 = true;
    volume.dxgi = 28;
    volume.dimension = 4;
    // Copies the volume header and sets dimension 2, so the image is one-dimensional yet keeps
    // height 4, which is refused.
    Header tall_line = volume;
    tall_line.dimension = 2;
    Header packed;
    packed.dx10 = true;
    packed.dxgi = 68;
    Header past_table = packed;
    past_table.dxgi = 200;
    Header no_room_for_dx10;
    no_room_for_dx10.dx10 = true;
    std::vector<uint8_t> wrong_magic = make_file(ok, 64);
    wrong_magic[0] = 'X';
    // With no pixel data the DX10 file is 148 bytes; cut to 130, only two bytes of the extension
    // remain.
    std::vector<uint8_t> short_dx10 = make_file(no_room_for_dx10, 0);
    short_dx10.resize(130);
    // 60 bytes keep the magic but not the whole header, which counts as Truncated rather than
    // NotDds.
    std::vector<uint8_t> partial_header = make_file(ok, 0);
    partial_header.resize(60);
    // Height at offset 12 is overwritten with 0xFFFFFFFF after the file is built.
    std::vector<uint8_t> huge_size = make_file(ok, 64);
    put(huge_size, 12, 0xFFFFFFFFu);
    // One byte short of the 4*4*4 = 64 needed is Truncated, and a zero height is reported as
    // TooLarge.
    const std::vector<Case> cases = {
        {"empty", {}, Error::NotDds},
        {"wrong magic", wrong_magic, Error::NotDds},
        {"header only partly there", partial_header, Error::Truncated},
        {"pixels missing", make_file(ok, 63), Error::Truncated},
        {"cube map", make_file(cube, 6 * 64), Error::Unsupported},
        {"too wide", make_file(huge, 64), Error::TooLarge},
        {"no height", make_file(empty, 64), Error::TooLarge},
        {"16-bit masks", make_file(odd_masks, 64), Error::Unsupported},
        {"unknown fourcc", make_file(unknown_fourcc, 64), Error::Unsupported},
        {"texture array", make_file(array, 64 * 6), Error::Unsupported},
        {"DX10 cube map", make_file(dx10_cube, 64 * 6), Error::Unsupported},
        {"volume", make_file(volume, 64 * 4), Error::Unsupported},
        {"one-dimensional with rows", make_file(tall_line, 64), Error::Unsupported},
        {"packed 4:2:2", make_file(packed, 64), Error::Unsupported},
        {"unknown DXGI number", make_file(past_table, 64), Error::Unsupported},
        {"dx10 header cut off", short_dx10, Error::Truncated},
        {"4 billion rows", huge_size, Error::TooLarge},
    };
    for (const Case& c : cases) {
        dds::Image image;
        EXPECT_EQ(dds::read(c.file, image), c.expected) << c.name;
        EXPECT_TRUE(image.levels.empty()) << c.name;
    }
}

// Damages 20000 copies of an 8 by 8, 4-level RGBA file (256+64+16+4 data bytes) with one to four
// random byte edits and a random truncation. The fixed seed makes the run repeat. Whenever read
// succeeds, every level must end within the damaged file.
TEST(DdsReader, RandomDamageNeverReadsPastTheFile) {
    Header h;
    h.width = 8;
    h.height = 8;
    h.mips = 4;
    const std::vector<uint8_t> good = make_file(h, 256 + 64 + 16 + 4);
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint8_t> file = good;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) file[random() % file.size()] = uint8_t(random());
        // The new length is any size from 0 up to the full file.
        file.resize(random() % (file.size() + 1));
        dds::Image image;
        if (dds::read(file, image) == Error::None) {
            for (const dds::Level& level : image.levels) ASSERT_LE(level.offset + level.size, file.size());
        }
    }
}

} // namespace
