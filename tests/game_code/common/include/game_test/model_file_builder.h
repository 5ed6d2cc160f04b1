#pragma once
// Model files of both formats written into a test's RDRAM, laid out the way
// the game's files are, with the addresses of their parts kept for checks.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "morvex_test/guest_memory.h"

namespace quellmar::test {

struct FileVertex {
    std::array<int16_t, 3> position{};
    std::array<int16_t, 2> st{};
    std::array<uint8_t, 4> colour{255, 255, 255, 255};
};

struct FileBatch {
    int32_t texture = -1; // format 2: index into the texture offsets
    uint16_t first_vertex = 0;
    uint16_t first_triangle = 0;
    uint16_t vertex_count = 0;
    uint16_t triangle_count = 0;
};

struct FileNode {
    std::vector<FileVertex> vertices;
    std::vector<std::array<uint16_t, 3>> triangles;
    // Format 1: offset of the node's texture in the file; when negative, the
    // texture its first batch names (square_node's), else none.
    int32_t texture = -1;
    std::vector<FileBatch> batches; // format 2
};

struct FileTexture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t kind = 4;
    uint32_t palette = 0;
    std::vector<uint8_t> texels = {}; // as the file holds them (two 4-bit texels a byte); zeros when empty
    // Format 1: the texture's palettes (RGBA5551), right after its texels.
    std::vector<uint16_t> palettes = {};
};

struct ModelFile {
    uint32_t format = 1;
    std::vector<FileNode> nodes;
    // Format 2: the texture records; format 1: textures written after the
    // nodes with their own palettes.
    std::vector<FileTexture> textures;
    std::optional<std::vector<uint32_t>> hierarchy; // words of the node hierarchy data
    uint32_t palette_blocks = 2;                    // format 2: palettes in each block
    // Format 2: the first colours of each palette block (RGBA5551); the rest
    // hold a pattern.
    std::vector<uint16_t> colours_4bit = {};
    std::vector<uint16_t> colours_8bit = {};
};

struct WrittenModel {
    uint32_t file = 0;
    std::vector<uint32_t> node_entries;
    std::vector<uint32_t> vertices;  // each node's vertex array
    std::vector<uint32_t> triangles; // each node's triangle array
    std::vector<uint32_t> batches;   // format 2: each node's batch list
    std::vector<uint32_t> textures;  // each texture record written from ModelFile::textures
    uint32_t hierarchy = 0;
    uint32_t palettes_4bit = 0;
    uint32_t palettes_8bit = 0;
    uint32_t end = 0;
};

// A node of one textured square: corners top-left, top-right, bottom-left,
// bottom-right, drawn as the triangles (0, 1, 2) and (1, 3, 2) by one batch of
// texture 0 (format 2) whose 16 x 16 texels span it.
FileNode square_node(const std::array<std::array<int16_t, 3>, 4>& corners);
// A 16 x 16 texture of palette 0 whose texels tell their order apart: square
// blocks of four texels a side, shifted by one texel, so that block edges fall
// between the two texels of a 4-bit byte and of an 8-bit pair. Block (i, j)
// holds colour 1 + (i + j) mod the shade count: three shades on a 4-bit
// texture (kind 4), five, a gradient, on an 8-bit one (any other kind).
FileTexture patterned_texture(uint32_t kind);
// The palette such a texture shows in `colour`: colour 0 unused (0), then the
// shades of `colour` from itself down to half of it.
std::vector<uint16_t> texture_palette(uint32_t kind, uint16_t colour);
// The same texture of a format-1 file: its palette (that one, the rest 0)
// follows its texels.
FileTexture patterned_texture(uint32_t kind, uint16_t colour);

// A keyed track of an animation over keys 0 to keys.size() - 1 (two frames
// a key): a channel of a node, of the model root (0xFF) or of the object
// (0xFE).
struct AnimationTrack {
    uint8_t target = 0;
    uint8_t channel = 1;
    std::vector<int16_t> keys;
};
// The tracks of one animation, which lasts as many keys as its longest.
using Animation = std::vector<AnimationTrack>;

// Animations as an offset table (asset type 0) written at `at`, in order;
// returns the address past its end.
uint32_t write_animations(morvex::test::Rdram& memory, uint32_t at, const std::vector<Animation>& animations);
// The animation that holds the rest pose for two frames a key (a track of
// node 0), 30 frames unless given.
Animation holding_animation(uint32_t keys = 15);
// That animation alone.
uint32_t write_holding_animation(morvex::test::Rdram& memory, uint32_t at);

// Writes `model` at `address` (texture records get 4 bytes of texels per texel
// pair's worth of room, palettes 32 or 512 bytes each).
WrittenModel write_model_file(morvex::test::Rdram& memory, uint32_t address, const ModelFile& model);

// A texture record (with its texels) for format 1 written at `address` (the
// node's texture offset is then address - file).
void write_texture(morvex::test::Rdram& memory, uint32_t address, const FileTexture& texture);

} // namespace quellmar::test
