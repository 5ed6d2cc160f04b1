/*
 * Reads from RDRAM the Turbo3D objects that the frame's draw list leads to. drawn_models walks the
 * list from kernel::draw_list, takes up to four nodes from each entry's group, and node_object
 * copies each object's state (matrix, render state, other modes, RDP command list) together with
 * its vertices and triangles. Every pointer goes through in_rdram before it is read, and the entry
 * and command walks stop at fixed counts, so a broken or looping chain still ends. follow_commands
 * feeds a list's command words to a TextureModes, and fixed_matrix and float_matrix decode the two
 * matrix layouts.
 */
#include "model_nodes.h"

#include "game_common/memory.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"

namespace quellmar::test {

namespace {

namespace turbo3d_state = kernel::turbo3d_state;
namespace turbo3d_vertex = kernel::turbo3d_vertex;
namespace draw_entry = models::draw_entry;
namespace draw_group = models::draw_group;
namespace t3d_object = models::t3d_object;

// KSEG0 address of RDRAM's first byte.
constexpr uint32_t rdram_start = 0x80000000u;
// Eight megabytes of RDRAM.
constexpr uint32_t rdram_bytes = 8u << 20;
// Bounds the draw-list walk so a looping `next` chain still ends.
constexpr uint32_t most_entries = 512;
// A triangle takes four bytes, and its first three are vertex indices.
constexpr uint32_t triangle_bytes = 4;
// A command is two 32-bit words.
constexpr uint32_t command_bytes = 8;
// Texture coordinates are 10.5 fixed point (the game halved the file's when it
// first built the model's objects: a quad shows half its texture).
constexpr double texel_scale = 1.0 / 32.0;

NodeObject node_object(uint8_t* rdram, uint32_t state, uint32_t object) {
    NodeObject node;
    node.state = state;
    fixed_matrix(rdram, state + turbo3d_state::matrix.offset, node.matrix);
    node.render_state = read(rdram, state, turbo3d_state::render_state);
    node.othermode_high = read(rdram, state, turbo3d_state::othermode[0]);
    node.othermode_low = read(rdram, state, turbo3d_state::othermode[1]);
    node.rdp_commands = read(rdram, state, turbo3d_state::rdp_commands);
    const uint32_t vertices = read(rdram, object, t3d_object::vertices);
    const uint32_t triangles = read(rdram, object, t3d_object::triangles);
    const uint32_t vertex_count = read(rdram, state, turbo3d_state::vertex_count);
    const uint32_t triangle_count = read(rdram, state, turbo3d_state::triangle_count);
    // If either array lies outside RDRAM, the node keeps its state and modes but has no geometry,
    // so nothing is rastered for it.
    if (!in_rdram(vertices, turbo3d_vertex::size * vertex_count) ||
        !in_rdram(triangles, triangle_bytes * triangle_count)) {
        return node;
    }
    for (uint32_t v = 0; v < vertex_count; v++) {
        const uint32_t at = vertices + turbo3d_vertex::size * v;
        // Positions stay in the object's raw integer units, while the texture coordinates become
        // texels: an s of 64 gives 2.0.
        NodeVertex vertex{double(read(rdram, at, turbo3d_vertex::x)), double(read(rdram, at, turbo3d_vertex::y)),
                          double(read(rdram, at, turbo3d_vertex::z)), read(rdram, at, turbo3d_vertex::s) * texel_scale,
                          read(rdram, at, turbo3d_vertex::t) * texel_scale, {}};
        for (uint32_t c = 0; c < 4; c++) vertex.rgba[c] = read(rdram, at, turbo3d_vertex::rgba[c]);
        node.vertices.push_back(vertex);
    }
    for (uint32_t t = 0; t < triangle_count; t++) {
        const uint32_t at = triangles + triangle_bytes * t;
        node.triangles.push_back({read_u8(rdram, at), read_u8(rdram, at + 1), read_u8(rdram, at + 2)});
    }
    return node;
}

} // namespace

bool in_rdram(uint32_t address, uint32_t bytes) {
    // Comparing the offset against the room left avoids overflowing address + bytes: for
    // 0x807FFFFC, 4 bytes fit (0x7FFFFC <= 0x7FFFFC) and 8 do not.
    return address >= rdram_start && address - rdram_start <= rdram_bytes - bytes;
}

void follow_commands(uint8_t* rdram, uint32_t address, TextureModes& modes) {
    constexpr uint32_t end_list = 0xB8;
    constexpr uint32_t most_commands = 4096;
    if (address == 0) return;
    // The lists' addresses are physical or KSEG0 ones, of segment 0.
    address = rdram_start | (address & 0x00FFFFFFu);
    // A list that never ends stops after 4096 commands or at the end of RDRAM.
    for (uint32_t n = 0; n < most_commands && in_rdram(address, command_bytes); n++, address += command_bytes) {
        const uint32_t w0 = read_u32(rdram, address), w1 = read_u32(rdram, address + 4);
        // An all-zero command ends an RDP list, and a command whose top byte is end_list ends an
        // F3D list.
        if ((w0 == 0 && w1 == 0) || w0 >> 24 == end_list) return;
        modes.follow(w0, w1);
    }
}

void fixed_matrix(uint8_t* rdram, uint32_t address, double (&matrix)[16]) {
    for (uint32_t i = 0; i < 16; i++) {
        // The 16 integer halves fill the first 32 bytes and the 16 fractions the next 32: whole -1
        // with fraction 0x8000 joins to 0xFFFF8000, which is -0.5.
        const int32_t whole = read_s16(rdram, address + 2 * i);
        const uint32_t fraction = read_u16(rdram, address + 32 + 2 * i);
        matrix[i] = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(whole) << 16 | fraction)) / 65536.0;
    }
}

void float_matrix(uint8_t* rdram, uint32_t address, double (&matrix)[16]) {
    for (uint32_t i = 0; i < 16; i++) matrix[i] = read_f32(rdram, address + 4 * i);
}

std::vector<DrawnModel> drawn_models(uint8_t* rdram, std::vector<std::string>& problems) {
    std::vector<DrawnModel> models;
    uint32_t entry = read(rdram, kernel::draw_list);
    for (uint32_t n = 0; entry != 0 && n < most_entries; n++, entry = read(rdram, entry, draw_entry::next)) {
        if (!in_rdram(entry, draw_entry::size)) {
            problems.push_back("a draw entry outside RDRAM");
            // The `next` field of an unreadable entry cannot be followed, so the walk ends here.
            break;
        }
        const uint32_t group = read(rdram, entry, draw_entry::group);
        if (!in_rdram(group, draw_group::size)) {
            problems.push_back("a draw group outside RDRAM");
            // The entry itself is readable, so the walk can still go on to its `next`.
            continue;
        }
        DrawnModel model;
        model.record = entry;
        // The count is signed, so a negative value gives no nodes; at most four are read.
        const int32_t nodes = read(rdram, group, draw_group::node_count);
        for (uint32_t j = 0; j < 4 && int32_t(j) < nodes; j++) {
            const uint32_t state = read(rdram, entry, draw_entry::states[j]);
            const uint32_t objects = read(rdram, group, draw_group::items[j]);
            const uint32_t count = read(rdram, group, draw_group::object_counts[j]);
            if (!in_rdram(state, turbo3d_state::size) || !in_rdram(objects, t3d_object::size * count)) {
                problems.push_back("a node's state or objects outside RDRAM");
                continue;
            }
            for (uint32_t k = 0; k < count; k++) {
                // A node's objects after its first carry states of their own.
                const uint32_t object = objects + t3d_object::size * k;
                // The first object of node j uses the state the entry holds for that node.
                const uint32_t own = k == 0 ? state : read(rdram, object, t3d_object::state);
                if (!in_rdram(own, turbo3d_state::size)) continue;
                model.objects.push_back(node_object(rdram, own, object));
            }
        }
        // An entry is kept even with no objects, so its record is still matched to a known model.
        models.push_back(model);
    }
    return models;
}

} // namespace quellmar::test
