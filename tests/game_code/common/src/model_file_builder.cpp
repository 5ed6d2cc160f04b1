/*
 * Builds test model files in emulated memory. Helpers make square nodes, patterned textures with
 * palettes, and animations, and `write_model_file` lays out a model in either of two formats. A
 * table of words at the file start holds file-relative offsets for each node entry and, depending
 * on the format, for textures, batches, palettes and an optional hierarchy. The Writer cursor then
 * places each node's entry, vertices, triangles and batches after that table, followed by textures
 * and palettes. The returned WrittenModel gives the absolute address of each placed part.
 */
#include "game_test/model_file_builder.h"

#include <algorithm>

#include "game_test/picture_files.h"

namespace quellmar::test {

namespace {

// Sequential writer with an absolute cursor; `skip` moves the cursor without writing, leaving what
// memory already holds.
class Writer {
public:
    Writer(morvex::test::Rdram& memory, uint32_t start) : memory_(memory), at_(start) {}
    uint32_t at() const { return at_; }
    // `bytes` must be a power of two for the mask to round up, e.g. align(8) takes 0x1C to 0x20.
    void align(uint32_t bytes = 4) { at_ = (at_ + bytes - 1) & ~(bytes - 1); }
    void u32(uint32_t value) {
        memory_.set_u32(at_, value);
        at_ += 4;
    }
    void u16(uint16_t value) {
        memory_.set_u16(at_, value);
        at_ += 2;
    }
    void u8(uint8_t value) {
        memory_.set_u8(at_, value);
        at_ += 1;
    }
    void skip(uint32_t bytes) { at_ += bytes; }

private:
    morvex::test::Rdram& memory_;
    uint32_t at_;
};

// Two 4-bit texels (kind 4) or one 8-bit texel a byte.
uint32_t texel_bytes(const FileTexture& texture) {
    // An odd count of 4-bit texels rounds up to a whole byte, e.g. a 3x3 kind-4 texture takes 5
    // bytes.
    return texture.kind == 4 ? (texture.width * texture.height + 1) / 2 : texture.width * texture.height;
}

// Shades of a patterned texture.
uint32_t shade_count(uint32_t kind) { return kind == 4 ? 3 : 5; }

} // namespace

FileNode square_node(const std::array<std::array<int16_t, 3>, 4>& corners) {
    // 16 << 5 is 16.0 in 10.5, so the square spans 16 texels each way.
    constexpr int16_t end = 16 << 5; // s and t are 10.5 fixed point
    const std::array<int16_t, 2> st[4] = {{0, 0}, {end, 0}, {0, end}, {end, end}};
    FileNode node;
    for (uint32_t i = 0; i < 4; i++) node.vertices.push_back({corners[i], st[i]});
    // The two triangles share the edge between corners 1 and 2, and one batch covers all four
    // vertices and both triangles.
    node.triangles = {{0, 1, 2}, {1, 3, 2}};
    node.batches = {{.texture = 0, .vertex_count = 4, .triangle_count = 2}};
    return node;
}

FileTexture patterned_texture(uint32_t kind) {
    constexpr uint32_t size = 16;
    constexpr uint32_t block = 4;
    const uint32_t shades = shade_count(kind);
    FileTexture texture{size, size, kind, 0, {}};
    std::vector<uint8_t> indices;
    for (uint32_t y = 0; y < size; y++) {
        for (uint32_t x = 0; x < size; x++) {
            // Indices start at 1, so palette entry 0 is never used; the shade changes every 4
            // pixels, offset by one, e.g. x=3, y=0 gives 1 + (1 + 0) % shades = 2.
            indices.push_back(static_cast<uint8_t>(1 + ((x + 1) / block + (y + 1) / block) % shades));
        }
    }
    if (kind != 4) {
        texture.texels = indices;
        return texture;
    }
    // The first of two 4-bit texels in the byte's high half.
    for (uint32_t i = 0; i < indices.size(); i += 2) {
        // 256 texels is even, so every byte has both halves.
        texture.texels.push_back(static_cast<uint8_t>(indices[i] << 4 | indices[i + 1]));
    }
    return texture;
}

std::vector<uint16_t> texture_palette(uint32_t kind, uint16_t colour) {
    const uint32_t shades = shade_count(kind);
    // Entry 0 comes first, so the shades line up with the 1-based indices the texture uses.
    std::vector<uint16_t> palette = {0};
    for (uint32_t k = 0; k < shades; k++) palette.push_back(shade(colour, k, shades));
    return palette;
}

FileTexture patterned_texture(uint32_t kind, uint16_t colour) {
    FileTexture texture = patterned_texture(kind);
    texture.palettes = texture_palette(kind, colour);
    // Padded with zeros to a full 16- or 256-entry palette.
    texture.palettes.resize(kind == 4 ? 16 : 256, 0);
    return texture;
}

// Layout is a count word, then one offset per animation relative to the end of those offsets, then
// for each animation a key-count word (its longest track's), its tracks, and a 0xFFFFFFFF end
// mark; returns the address just past the last animation.
uint32_t write_animations(morvex::test::Rdram& memory, uint32_t at, const std::vector<Animation>& animations) {
    const uint32_t count = static_cast<uint32_t>(animations.size());
    memory.set_u32(at, count);
    const uint32_t payload = at + 4 + 4 * count;
    uint32_t header = payload;
    for (uint32_t a = 0; a < count; a++) {
        memory.set_u32(at + 4 + 4 * a, header - payload);
        uint32_t keys = 0;
        for (const AnimationTrack& track : animations[a]) keys = std::max(keys, uint32_t(track.keys.size()));
        memory.set_u32(header, keys);
        uint32_t track_at = header + 4;
        for (const AnimationTrack& track : animations[a]) {
            // Each track needs at least one key, since the last key index is stored in a byte.
            const uint32_t last = static_cast<uint32_t>(track.keys.size()) - 1;
            const uint8_t track_header[4] = {0, static_cast<uint8_t>(last), track.target, track.channel};
            for (uint32_t b = 0; b < 4; b++) memory.set_u8(track_at + b, track_header[b]);
            for (uint32_t k = 0; k <= last; k++) memory.set_u16(track_at + 4 + 2 * k, uint16_t(track.keys[k]));
            // The next track starts at the 4-byte boundary after this track's header and keys,
            // e.g. 3 keys end 10 bytes in, so the next track starts 12 bytes in.
            track_at = (track_at + 4 + 2 * (last + 1) + 3) & ~3u;
        }
        memory.set_u32(track_at, 0xFFFFFFFFu);
        header = track_at + 4;
    }
    return header;
}

uint32_t write_holding_animation(morvex::test::Rdram& memory, uint32_t at) {
    return write_animations(memory, at, {holding_animation()});
}

// One track on target 0, channel 1, with every key 0.
Animation holding_animation(uint32_t keys) { return {{.target = 0, .channel = 1, .keys = std::vector<int16_t>(keys, 0)}}; }

void write_texture(morvex::test::Rdram& memory, uint32_t address, const FileTexture& texture) {
    memory.set_u32(address, texture.width);
    memory.set_u32(address + 4, texture.height);
    memory.set_u32(address + 8, texture.kind);
    memory.set_u32(address + 12, texture.palette);
    memory.write_bytes(address + 16, texture.texels);
    // Palette colours follow the texels directly, without alignment.
    uint32_t at = address + 16 + texel_bytes(texture);
    for (uint16_t colour : texture.palettes) {
        memory.set_u16(at, colour);
        at += 2;
    }
}

WrittenModel write_model_file(morvex::test::Rdram& memory, uint32_t address, const ModelFile& model) {
    const uint32_t n = static_cast<uint32_t>(model.nodes.size());
    const uint32_t t = static_cast<uint32_t>(model.textures.size());
    // Format 1 uses 2 leading words, n entry offsets, n texture words and a hierarchy word (2n+3).
    // Format 2 uses 2 leading words, n entry offsets, a texture count, t texture offsets, a
    // hierarchy word, n batch offsets and two palette offsets (2n+6+t).
    const uint32_t header_words = model.format == 1 ? 2 * n + 3 : 2 * n + 6 + t;
    WrittenModel out;
    out.file = address;
    Writer w(memory, address + 4 * header_words);
    auto header = [&](uint32_t index, uint32_t value) { memory.set_u32(address + 4 * index, value); };
    header(0, model.format == 1 ? 0x40000000u : 0x32000000u);
    header(1, n);

    for (uint32_t i = 0; i < n; i++) {
        const FileNode& node = model.nodes[i];
        // The vertex array after the entry starts on an 8-byte boundary: the
        // RSP loads vertices by DMA, which reads from such boundaries only.
        const uint32_t entry_words = model.format == 1 ? 4 : 5;
        w.align(8);
        // Format 2's 5-word entry starts 4 bytes past an 8-byte boundary so its vertex array, 20
        // bytes later, lands on one; format 1's 4-word entry stays aligned.
        if (entry_words % 2 != 0) w.skip(4);
        const uint32_t entry = w.at();
        out.node_entries.push_back(entry);
        header(2 + i, entry - address);
        const uint32_t vertices = entry + 4 * entry_words;
        // These offsets assume 16-byte vertices and 6-byte triangles.
        const uint32_t triangles = vertices + 16 * static_cast<uint32_t>(node.vertices.size());
        const uint32_t triangle_end = triangles + 6 * static_cast<uint32_t>(node.triangles.size());
        w.u32(static_cast<uint32_t>(node.vertices.size()));
        w.u32(static_cast<uint32_t>(node.triangles.size()));
        w.u32(vertices - entry);
        w.u32(triangles - entry);
        // The batch count word sits at the triangles' end rounded up to 4, where `w.align()` later
        // leaves the cursor.
        const uint32_t batch_count_word = (triangle_end + 3) & ~3u;
        if (model.format == 2) w.u32(batch_count_word - entry);
        for (const FileVertex& v : node.vertices) {
            for (int16_t c : v.position) w.u16(static_cast<uint16_t>(c));
            w.u16(0);
            for (int16_t c : v.st) w.u16(static_cast<uint16_t>(c));
            for (uint8_t c : v.colour) w.u8(c);
        }
        for (const auto& tri : node.triangles)
            for (uint16_t number : tri) w.u16(number);
        out.vertices.push_back(vertices);
        out.triangles.push_back(triangles);
        w.align();
        if (model.format == 1) {
            // Format 1 stores the node's own texture number here; a negative one may be replaced
            // below with a texture offset once textures are placed.
            header(n + 2 + i, static_cast<uint32_t>(node.texture));
            continue;
        }
        w.u32(static_cast<uint32_t>(node.batches.size()));
        out.batches.push_back(w.at());
        // The batch offset points past the count word, at the first batch.
        header(n + 4 + t + i, w.at() - address);
        for (const FileBatch& b : node.batches) {
            w.u32(static_cast<uint32_t>(b.texture));
            w.u16(b.first_vertex);
            w.u16(b.first_triangle);
            w.u16(b.vertex_count);
            w.u16(b.triangle_count);
            w.u32(0xDEADBEEFu); // filled when the asset is built
        }
    }
    if (model.format == 2) {
        header(n + 2, t);
        for (uint32_t k = 0; k < t; k++) {
            const FileTexture& texture = model.textures[k];
            out.textures.push_back(w.at());
            header(n + 3 + k, w.at() - address);
            write_texture(memory, w.at(), texture);
            // The reserved space is 16 bytes plus width times height rounded up to 8, e.g. 16x16
            // reserves 272 bytes.
            w.skip(16 + ((texture.width * texture.height + 7) & ~7u));
        }
        const auto palettes = [&](uint32_t bytes, uint16_t pattern, const std::vector<uint16_t>& colours) {
            // One block is 32 bytes (16 colours) for 4-bit or 512 bytes (256 colours) for 8-bit,
            // repeated palette_blocks times.
            for (uint32_t p = 0; p < bytes * model.palette_blocks; p += 2) {
                // Given colours fill the first entries, and each later entry is pattern plus its
                // byte offset plus 1, e.g. 4-bit entry 3 is 0x1007, so every filler entry differs.
                w.u16(p / 2 < colours.size() ? colours[p / 2] : static_cast<uint16_t>(pattern + p + 1));
            }
        };
        out.palettes_4bit = w.at();
        header(2 * n + 4 + t, w.at() - address);
        palettes(32, 0x1000, model.colours_4bit);
        out.palettes_8bit = w.at();
        header(2 * n + 5 + t, w.at() - address);
        palettes(512, 0x2000, model.colours_8bit);
    }
    if (model.format == 1) {
        // Textures after the nodes, each named by the nodes whose batch names
        // it; the RDP reads texels and palettes from 8-byte boundaries.
        for (const FileTexture& texture : model.textures) {
            w.align(8);
            out.textures.push_back(w.at());
            write_texture(memory, w.at(), texture);
            w.skip(16 + texel_bytes(texture) + 2 * static_cast<uint32_t>(texture.palettes.size()));
        }
        for (uint32_t i = 0; i < n; i++) {
            const FileNode& node = model.nodes[i];
            // A node without its own texture takes the offset of its first batch's texture; `at`
            // throws if that index is past the textures written.
            if (node.texture < 0 && !node.batches.empty() && node.batches[0].texture >= 0) {
                header(n + 2 + i, out.textures.at(static_cast<size_t>(node.batches[0].texture)) - address);
            }
        }
        w.align();
    }
    // The hierarchy word's index in each format; 0xFFFFFFFF there means no hierarchy.
    const uint32_t extra_word = model.format == 1 ? 2 * n + 2 : n + 3 + t;
    if (model.hierarchy) {
        out.hierarchy = w.at();
        header(extra_word, w.at() - address);
        for (uint32_t value : *model.hierarchy) w.u32(value);
    } else {
        header(extra_word, 0xFFFFFFFFu);
    }
    // End is the cursor after the last write, with no further alignment.
    out.end = w.at();
    return out;
}

} // namespace quellmar::test
