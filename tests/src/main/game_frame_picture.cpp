/*
 * Builds one synthetic frame for a graphics test: write_frame lays made-up microcode, textures,
 * matrices, a viewport, vertices and a display list for the F3D or F3DEX2 family into RDRAM, and
 * expected_frame paints the same scene constants in software as RGBA16 pixels. The microcode bytes
 * are hashed with XXH3 into the segment tables, so each digest there leads to its family's
 * instance. The expected frame also records, per pixel, how many rings of neighbours share its
 * colour.
 */
#include "game_frame_picture.h"

#include <xxhash.h>

#include <array>
#include <cstring>

#include "morvex_abi/guest_memory.h"

namespace pellnor::test {
namespace {

constexpr uint32_t kseg0 = 0x80000000u;

// Where everything but the colour image sits (physical).
constexpr uint32_t microcode_f3d = 0x100000;
constexpr uint32_t microcode_f3dex2 = 0x100200;
constexpr uint32_t microcode_data_offset = 0x100;
constexpr uint32_t microcode_bytes = 64;
constexpr uint32_t list_address = 0x300000;
constexpr uint32_t rgba_texture = 0x310000;
constexpr uint32_t ci_texture = 0x311000;
constexpr uint32_t palette = 0x311800;
constexpr uint32_t projection = 0x312000;
constexpr uint32_t identity = 0x312040;
constexpr uint32_t viewport = 0x312080;
constexpr uint32_t vertices = 0x312100;

// Packs 5-bit red, green and blue at bits 11, 6 and 1 with the alpha bit set: rgba16(2, 4, 8) is
// 4096 + 256 + 16 + 1 = 0x1111, the background.
constexpr uint16_t rgba16(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r << 11 | g << 6 | b << 1 | 1); }

// Widens a 5-bit channel to 8 bits by repeating its top bits below: 31 gives 248 | 7 = 255, 16
// gives 128 | 4 = 132, and 0 stays 0.
uint32_t expand5(uint32_t c) { return (c << 3) | (c >> 2); }

// The scene, shared by the list and the picture.
struct Rect {
    uint32_t x0, y0, x1, y1; // inclusive corners
};
constexpr uint16_t background = rgba16(2, 4, 8);
struct Fill {
    uint16_t colour;
    Rect rect;
};
constexpr Fill fills[] = {{rgba16(31, 16, 0), {20, 20, 199, 139}}, {rgba16(0, 20, 31), {120, 80, 299, 219}}};
// Upper-left inclusive, lower-right exclusive, as the RDP's scissor.
constexpr Rect scissor = {40, 30, 280, 200};
constexpr uint32_t texture_size = 32;
constexpr uint32_t copy_x = 24, copy_y = 164;
constexpr uint32_t indexed_x = 64, indexed_y = 164;

struct Point {
    int32_t x, y;
};
struct Triangle {
    uint16_t colour;
    Point corners[3];
};
constexpr Triangle triangles[] = {
    {rgba16(25, 5, 10), {{100, 150}, {180, 150}, {100, 220}}},
    {rgba16(5, 25, 10), {{180, 150}, {180, 220}, {100, 220}}},
    {rgba16(28, 28, 4), {{200, 170}, {300, 170}, {250, 230}}},
};

// Texels come in 8 x 8 blocks of one colour, so every block keeps inner
// pixels whose neighbours match two pixels deep.
uint32_t block_of(uint32_t s, uint32_t t) { return (t / 8) * 4 + s / 8; }
uint16_t rgba_texel(uint32_t s, uint32_t t) {
    const uint32_t b = block_of(s, t);
    return rgba16(31 - b, (b * 5 + 7) & 31, (b * 11 + 3) & 31);
}
uint16_t palette_colour(uint32_t index) { return rgba16((index * 9 + 4) & 31, 31 - 2 * index, (index * 3 + 20) & 31); }

// Made-up microcode: distinct bytes per family and segment.
std::array<uint8_t, microcode_bytes> microcode_bytes_of(uint32_t address) {
    std::array<uint8_t, microcode_bytes> bytes{};
    // address / 0x100 differs for each of the four blocks, so their first bytes are 0, 31, 62 and
    // 93 and their digests differ.
    for (uint32_t i = 0; i < microcode_bytes; i++) bytes[i] = uint8_t(address / 0x100 * 31 + i * 13);
    return bytes;
}
uint64_t microcode_digest(uint32_t address) {
    const auto bytes = microcode_bytes_of(address);
    return XXH3_64bits(bytes.data(), bytes.size());
}

const Vesk::GBIInstance f3d_instance{"Synthetic F3D", Vesk::GBIUCode::F3D, 0, 0, 0, 0, 0};
const Vesk::GBIInstance f3dex2_instance{"Synthetic F3DEX2", Vesk::GBIUCode::F3DEX2, 0, 0, 0, 0, 0};

uint32_t microcode_of(Family family) { return family == Family::F3D ? microcode_f3d : microcode_f3dex2; }

// The opcodes and encodings that differ between the two families.
struct Encoding {
    uint32_t other_mode_h; // w0 setting bits 4..23 of the high word
    uint32_t other_mode_l; // w0 setting bits 3..31 of the low word
    uint32_t half1, half2;
    uint32_t load_projection, load_modelview;
    uint32_t viewport;
    uint32_t texture_off;
    uint32_t vertices_9;
    uint32_t end;
};
constexpr Encoding f3d{0xBA000414, 0xB900031D, 0xB4000000, 0xB3000000, 0x01030040,
                       0x01020040, 0x03800010, 0xBB000000, 0x04800090, 0xB8000000};
constexpr Encoding f3dex2{0xE3000813, 0xE200001C, 0xE1000000, 0xF1000000, 0xDA380007,
                          0xDA380003, 0xDC080008, 0xD7000000, 0x01009012, 0xDF000000};

// Other-mode high words: cycle type, texture LUT, conversion filter, colour
// and alpha dither off.
constexpr uint32_t cycle_one = 0u << 20, cycle_copy = 2u << 20, cycle_fill = 3u << 20;
constexpr uint32_t tlut_rgba16 = 2u << 14;
constexpr uint32_t convert_filter = 6u << 9;
constexpr uint32_t no_dither = 3u << 6 | 3u << 4;
// The blender passes the colour through: (IN * 0 + IN * 1), forced.
constexpr uint32_t opaque_surface = 0x0F0A4000;

// Screen coordinates in 10.2 fixed point, four steps per pixel: 40 becomes 160.
uint32_t fixed10_2(uint32_t value) { return value << 2; }

// Appends 8-byte commands one after another from list_address; bytes is the running length that
// write_frame returns as the list's size.
class ListWriter {
public:
    ListWriter(uint8_t* rdram, Family family)
        : rdram(rdram), family(family), encoding(family == Family::F3D ? f3d : f3dex2) {}

    void command(uint32_t w0, uint32_t w1) {
        morvex::write_u32(rdram, kseg0 + list_address + bytes, w0);
        morvex::write_u32(rdram, kseg0 + list_address + bytes + 4, w1);
        bytes += 8;
    }
    void pipe_sync() { command(0xE7000000, 0); }
    void load_sync() { command(0xE6000000, 0); }
    void modes(uint32_t high, uint32_t low) {
        command(encoding.other_mode_h, high);
        command(encoding.other_mode_l, low);
    }
    void scissor_to(const Rect& r) {
        // Upper-left in w0, lower-right in w1, each as x << 12 | y: the scissor {40, 30, 280, 200}
        // gives w0 = 0xED000000 | 160 << 12 | 120 = 0xED0A0078.
        command(0xED000000 | fixed10_2(r.x0) << 12 | fixed10_2(r.y0), fixed10_2(r.x1) << 12 | fixed10_2(r.y1));
    }
    void fill(uint16_t colour, const Rect& r) {
        command(0xF7000000, uint32_t(colour) << 16 | colour);
        // Unlike the scissor, the fill rectangle carries its lower-right corner in w0 and its
        // upper-left corner in w1.
        command(0xF6000000 | fixed10_2(r.x1) << 12 | fixed10_2(r.y1), fixed10_2(r.x0) << 12 | fixed10_2(r.y0));
        pipe_sync();
    }
    // A 16 x 16 texture into TMEM at 0 through tile 7, sampled through tile 0.
    void load_texture(uint32_t format, uint32_t size, uint32_t address) {
        // 64-bit words per TMEM line: 32 texels of 2 bytes make 8, of 1 byte make 4; size 2 is
        // 16-bit, any other is taken as 8-bit.
        const uint32_t line = texture_size * (size == 2 ? 2 : 1) / 8;
        command(0xFD000000 | format << 21 | size << 19 | (texture_size - 1), address);
        command(0xF5000000 | format << 21 | size << 19 | line << 9, 7u << 24);
        load_sync();
        command(0xF4000000, 7u << 24 | fixed10_2(texture_size - 1) << 12 | fixed10_2(texture_size - 1));
        pipe_sync();
        command(0xF5000000 | format << 21 | size << 19 | line << 9, 0);
        command(0xF2000000, fixed10_2(texture_size - 1) << 12 | fixed10_2(texture_size - 1));
    }
    // lr is the rectangle's lower-right corner as the command carries it.
    void texture_rectangle(uint32_t x, uint32_t y, uint32_t lrx, uint32_t lry, uint32_t dsdx) {
        // The lower-right corner goes in w0 and the upper-left in w1; the two halves that follow
        // carry s and t starting at 0, dsdx, and a dtdy of 0x400, which is 1.0 in s5.10.
        command(0xE4000000 | fixed10_2(lrx) << 12 | fixed10_2(lry), fixed10_2(x) << 12 | fixed10_2(y));
        command(encoding.half1, 0);
        command(encoding.half2, dsdx << 16 | 0x400);
        pipe_sync();
    }
    void triangle(uint32_t a, uint32_t b, uint32_t c) {
        if (family == Family::F3D) {
            // F3D addresses vertices in the command by index times 10, F3DEX2 by index times 2.
            command(0xBF000000, a * 10 << 16 | b * 10 << 8 | c * 10);
        } else {
            command(0x05000000 | a * 2 << 16 | b * 2 << 8 | c * 2, 0);
        }
    }
    void geometry_shade_only() {
        // The shade bit of the geometry mode; all other bits end cleared: F3D clears every bit and
        // then sets shade, while F3DEX2 keeps none of the old bits through a zero mask and sets
        // shade in the same command.
        constexpr uint32_t shade = 0x4;
        if (family == Family::F3D) {
            command(0xB6000000, 0xFFFFFFFF);
            command(0xB7000000, shade);
        } else {
            command(0xD9000000, shade);
        }
    }

    uint8_t* rdram;
    Family family;
    const Encoding& encoding;
    uint32_t bytes = 0;
};

// A 4 x 4 matrix of s15.16 values: the integer halves, then the fractions.
void write_matrix(uint8_t* rdram, uint32_t address, const std::array<int32_t, 16>& values) {
    // Element i's integer half goes at 2 * i and its fraction 32 bytes later: one / 256 = 0x100
    // gives 0x0000 and 0x0100, and -160 * one / 256 = -40960 = 0xFFFF6000 gives 0xFFFF and 0x6000.
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t fixed = uint32_t(values[i]);
        morvex::write_u16(rdram, kseg0 + address + 2 * i, uint16_t(fixed >> 16));
        morvex::write_u16(rdram, kseg0 + address + 32 + 2 * i, uint16_t(fixed));
    }
}

// x' = (x - 160) / 256 and y' = (y - 120) / 256, values a 16.16 matrix holds
// exactly; the viewport then scales by 256 around the screen's centre, so a
// vertex at whole coordinates lands on a pixel corner.
void write_transforms(uint8_t* rdram) {
    constexpr int32_t one = 0x10000;
    // The translation sits in elements 12 and 13, the last row, so points multiply as row vectors:
    // x = 160 gives (160 - 160) / 256 = 0.
    write_matrix(rdram, projection,
                 {one / 256, 0, 0, 0, 0, one / 256, 0, 0, 0, 0, one, 0, -160 * one / 256, -120 * one / 256, 0, one});
    write_matrix(rdram, identity, {one, 0, 0, 0, 0, one, 0, 0, 0, 0, one, 0, 0, 0, 0, one});
    // Scale and translate in quarter pixels: 1024 is 256 pixels and 640, 480 are the centre 160,
    // 120, so x = 100 goes to (100 - 160) / 256 * 256 + 160 = 100.
    const int16_t view[8] = {1024, 1024, 0x1FF, 0, 640, 480, 0x1FF, 0};
    for (uint32_t i = 0; i < 8; i++) morvex::write_s16(rdram, kseg0 + viewport + 2 * i, view[i]);
}

// The vertices in world space, y up.
void write_vertices(uint8_t* rdram) {
    uint32_t address = kseg0 + vertices;
    for (const Triangle& triangle : triangles) {
        for (const Point& corner : triangle.corners) {
            morvex::write_s16(rdram, address, int16_t(corner.x));
            // Rows count down from the top, so row y is stored as frame_height - y to give the
            // world's y-up coordinate.
            morvex::write_s16(rdram, address + 2, int16_t(int32_t(frame_height) - corner.y));
            morvex::write_s16(rdram, address + 4, 0);
            morvex::write_u16(rdram, address + 6, 0);
            morvex::write_u32(rdram, address + 8, 0);
            morvex::write_u8(rdram, address + 12, uint8_t(red8(triangle.colour)));
            morvex::write_u8(rdram, address + 13, uint8_t(green8(triangle.colour)));
            morvex::write_u8(rdram, address + 14, uint8_t(blue8(triangle.colour)));
            morvex::write_u8(rdram, address + 15, 0xFF);
            address += 16;
        }
    }
}

void write_textures(uint8_t* rdram) {
    for (uint32_t t = 0; t < texture_size; t++) {
        for (uint32_t s = 0; s < texture_size; s++) {
            morvex::write_u16(rdram, kseg0 + rgba_texture + 2 * (t * texture_size + s), rgba_texel(s, t));
            // The colour-indexed texel is its block number, so the palette entry it selects is
            // palette_colour(block_of(s, t)), as expected_frame assumes.
            morvex::write_u8(rdram, kseg0 + ci_texture + t * texture_size + s, uint8_t(block_of(s, t)));
        }
    }
    for (uint32_t i = 0; i < 16; i++) morvex::write_u16(rdram, kseg0 + palette + 2 * i, palette_colour(i));
}

// Edge cross products for the point; all non-negative or all non-positive means inside for either
// winding, and a point on an edge counts as inside.
bool inside(const Triangle& triangle, double x, double y) {
    double sides[3];
    for (int i = 0; i < 3; i++) {
        const Point& a = triangle.corners[i];
        const Point& b = triangle.corners[(i + 1) % 3];
        sides[i] = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    }
    return (sides[0] >= 0 && sides[1] >= 0 && sides[2] >= 0) || (sides[0] <= 0 && sides[1] <= 0 && sides[2] <= 0);
}

} // namespace

std::span<const Vesk::GBISegment> microcode_text_segments() {
    static const std::vector<Vesk::GBISegment> table = {
        {microcode_bytes, microcode_digest(microcode_f3d), {&f3d_instance}},
        {microcode_bytes, microcode_digest(microcode_f3dex2), {&f3dex2_instance}},
    };
    return table;
}

std::span<const Vesk::GBISegment> microcode_data_segments() {
    static const std::vector<Vesk::GBISegment> table = {
        {microcode_bytes, microcode_digest(microcode_f3d + microcode_data_offset), {&f3d_instance}},
        {microcode_bytes, microcode_digest(microcode_f3dex2 + microcode_data_offset), {&f3dex2_instance}},
    };
    return table;
}

// Returns physical addresses for the text, the data and the list start, plus the list's length in
// bytes; the commands also name guest data by physical address.
FrameTask write_frame(uint8_t* rdram, Family family, uint32_t colour_image) {
    const uint32_t text = microcode_of(family);
    for (const uint32_t address : {text, text + microcode_data_offset}) {
        const auto bytes = microcode_bytes_of(address);
        std::memcpy(morvex::guest_pointer(rdram, kseg0 + address), bytes.data(), bytes.size());
    }
    write_textures(rdram);
    write_transforms(rdram);
    write_vertices(rdram);

    ListWriter list(rdram, family);
    list.pipe_sync();
    // Sets the colour image to colour_image, frame_width pixels wide (written as width minus one),
    // in the 16-bit size that the fills and texels use.
    list.command(0xFF100000 | (frame_width - 1), colour_image);
    list.scissor_to({0, 0, frame_width, frame_height});
    list.modes(cycle_fill | no_dither, 0);
    list.fill(background, {0, 0, frame_width - 1, frame_height - 1});
    list.scissor_to(scissor);
    for (const Fill& f : fills) list.fill(f.colour, f.rect);
    list.scissor_to({0, 0, frame_width, frame_height});

    // Copy mode: the corners are inclusive and four texels go per step.
    list.modes(cycle_copy | convert_filter | no_dither, 0);
    list.load_texture(0, 2, rgba_texture);
    // The inclusive corner is 24 + 31 = 55, and dsdx 4 << 10 is 4.0 in s5.10, the step copy mode
    // takes.
    list.texture_rectangle(copy_x, copy_y, copy_x + texture_size - 1, copy_y + texture_size - 1, 4u << 10);

    // One cycle: (0, 0, 0, TEXEL0) for colour and alpha in both cycles, the
    // palette in TMEM's upper half.
    list.modes(cycle_one | tlut_rgba16 | convert_filter | no_dither, opaque_surface);
    list.command(0xFCFFFFFF, 0xFFFCF279);
    list.command(0xFD100000, palette);
    list.command(0xF5000100, 7u << 24);
    list.load_sync();
    list.command(0xF0000000, 7u << 24 | fixed10_2(15) << 12);
    list.pipe_sync();
    list.load_texture(2, 1, ci_texture);
    // One-cycle corners exclude the lower-right, so it is 64 + 32 = 96, and dsdx is 1 << 10 = 1.0.
    list.texture_rectangle(indexed_x, indexed_y, indexed_x + texture_size, indexed_y + texture_size, 1u << 10);

    // Flat-shaded triangles: (0, 0, 0, SHADE), every corner of a triangle
    // in its colour.
    list.modes(cycle_one | convert_filter | no_dither, opaque_surface);
    list.command(0xFCFFFFFF, 0xFFFE793C);
    list.command(list.encoding.texture_off, 0);
    list.geometry_shade_only();
    list.command(list.encoding.viewport, viewport);
    list.command(list.encoding.load_projection, projection);
    list.command(list.encoding.load_modelview, identity);
    list.command(list.encoding.vertices_9, vertices);
    for (uint32_t i = 0; i < 3; i++) list.triangle(3 * i, 3 * i + 1, 3 * i + 2);
    list.command(0xE9000000, 0);
    list.command(list.encoding.end, 0);
    return {text, text + microcode_data_offset, list_address, list.bytes};
}

// Paints the scene in the order the list draws it, later shapes over earlier ones: background,
// clipped fills, both textures, then triangles.
ExpectedFrame expected_frame() {
    ExpectedFrame expected;
    std::vector<uint16_t>& frame = expected.colours;
    frame.assign(size_t(frame_width) * frame_height, background);
    auto at = [&](uint32_t x, uint32_t y) -> uint16_t& { return frame[size_t(y) * frame_width + x]; };
    for (const Fill& f : fills) {
        // Fills include their lower-right corner and the scissor excludes its own: the first fill
        // covers rows 30..139 and columns 40..199, the second rows 80..199 and columns 120..279.
        for (uint32_t y = std::max(f.rect.y0, scissor.y0); y <= f.rect.y1 && y < scissor.y1; y++) {
            for (uint32_t x = std::max(f.rect.x0, scissor.x0); x <= f.rect.x1 && x < scissor.x1; x++) {
                at(x, y) = f.colour;
            }
        }
    }
    for (uint32_t t = 0; t < texture_size; t++) {
        for (uint32_t s = 0; s < texture_size; s++) {
            at(copy_x + s, copy_y + t) = rgba_texel(s, t);
            at(indexed_x + s, indexed_y + t) = palette_colour(block_of(s, t));
        }
    }
    for (const Triangle& triangle : triangles) {
        for (uint32_t y = 0; y < frame_height; y++) {
            for (uint32_t x = 0; x < frame_width; x++) {
                // A pixel belongs to a triangle when its centre does; where two triangles both
                // hold a centre, the later one's colour stays.
                if (inside(triangle, x + 0.5, y + 0.5)) at(x, y) = triangle.colour;
            }
        }
    }
    // How many rings of neighbours around each pixel hold its colour.
    expected.depth.assign(frame.size(), 0);
    for (uint32_t y = 0; y < frame_height; y++) {
        for (uint32_t x = 0; x < frame_width; x++) {
            uint8_t depth = 0;
            // Depth stops at 2 and needs a full ring inside the frame: a pixel at x = 0 stays 0
            // and one at x = 1 can reach only 1.
            while (depth < 2 && x > depth && y > depth && x + depth + 1 < frame_width &&
                   y + depth + 1 < frame_height) {
                const uint32_t r = depth + 1u;
                bool same = true;
                for (uint32_t ny = y - r; ny <= y + r; ny++) {
                    for (uint32_t nx = x - r; nx <= x + r; nx++) {
                        same = same && at(nx, ny) == at(x, y);
                    }
                }
                if (!same) break;
                depth++;
            }
            expected.depth[size_t(y) * frame_width + x] = depth;
        }
    }
    return expected;
}

// The inverse of rgba16 for each channel, widened by expand5: the background's red of 2 becomes
// 16.
uint8_t red8(uint16_t colour) { return uint8_t(expand5((colour >> 11) & 31)); }
uint8_t green8(uint16_t colour) { return uint8_t(expand5((colour >> 6) & 31)); }
uint8_t blue8(uint16_t colour) { return uint8_t(expand5((colour >> 1) & 31)); }

} // namespace pellnor::test
