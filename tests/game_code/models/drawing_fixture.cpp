/*
 * Lays out synthetic RDRAM for model-drawing tests on top of the animation fixture. SetUp opens an
 * empty frame and writes an identity view-projection matrix and the screen bounds. make_instance
 * and make_kmd add a template and its node data after make_model. main_list, turbo3d_list and
 * sorted read back what the code under test wrote by walking from the start addresses that
 * open_frame chose up to the kernel's cursors, so a frame must be opened before its lists are
 * read.
 */
#include "drawing_fixture.h"

#include <bit>

#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"

namespace quellmar::test {

using namespace quellmar::models;

void DrawingFixture::SetUp() {
    AnimationFixture::SetUp();
    open_frame();
    std::vector<float> identity(16, 0.0f);
    // Indices 0, 5, 10 and 15 are the diagonal of a row-major 4 × 4 matrix, so this gives the
    // identity.
    for (uint32_t i = 0; i < 4; i++) identity[5 * i] = 1.0f;
    put_float_matrix(view_proj_mtx.address, identity);
    put_float_matrix(default_view_proj_mtx.address, identity);
    // The bounds are stored as doubles through their 64-bit patterns: +160.0 above and −160.0
    // below.
    memory.set_u64(screen_bound_upper.address, std::bit_cast<uint64_t>(160.0));
    memory.set_u64(screen_bound_lower.address, std::bit_cast<uint64_t>(-160.0));
}

void DrawingFixture::put_float_matrix(uint32_t address, const std::vector<float>& values) {
    // Each float goes in as its 32-bit pattern, 4 bytes apart. For example, values[5] = 1.0 lands
    // at address + 20.
    for (uint32_t i = 0; i < values.size(); i++) memory.set_u32(address + 4 * i, std::bit_cast<uint32_t>(values[i]));
}

void DrawingFixture::make_instance(uint32_t count, uint32_t objects, bool with_nodes) {
    make_model(count, with_nodes);
    templ = scratch(0x3D0);
    // Sized as a 0xCC header, then 16 bytes per node, then the 32-byte nodes. 0xCC + 16 count + 32
    // count is exactly 0xCC + 48 count, which is 0x15C for 3 nodes.
    asset = scratch(0xCC + 48 * count);
    set(record, model_record::model_template_ptr, templ);
    set(templ, model_template::asset, asset);
    set(templ, model_template::node_count, count);
    set(asset, model_asset::node_count, count);
    set(asset, model_asset::nodes, asset + 0xCC + 16 * count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t vertices = scratch(64);
        for (uint32_t k = 0; k < 4; k++) {
            // Vertex k of node i has 16 k at offset 0 and 100 i at offset 2, with 16 bytes per
            // vertex.
            memory.set_u16(vertices + 16 * k, static_cast<uint16_t>(16 * k));
            memory.set_u16(vertices + 16 * k + 2, static_cast<uint16_t>(100 * i));
        }
        // Node i sits past the header and the 16-byte-per-node block, at the address written as
        // model_asset::nodes above, with a 32-byte stride.
        const uint32_t node = asset + 0xCC + 16 * count + 32 * i;
        put_words(node, {4, 1, vertices, 0});
        const uint32_t array = scratch(16 * objects);
        const uint32_t states = scratch(88 * objects);
        for (uint32_t k = 0; k < objects; k++) {
            // Each 16-byte object points at its own 88-byte state in word 1. Words 2 and 3 differ
            // by 0x100 per node and by 1 per object, so tests can tell every object apart.
            put_words(array + 16 * k, {0, states + 88 * k, 0x80700000 + 0x100 * i + k, 0x80710000 + 0x100 * i + k});
        }
        set(templ, model_template::node_objects[i], array);
        set(templ, model_template::node_object_counts[i], objects);
        set(templ, model_template::node_states[i], states);
    }
    set(object, kernel::game_object::flags, 0x44000);
}

void DrawingFixture::make_kmd(uint32_t count, bool with_nodes) {
    make_model(count, with_nodes);
    templ = scratch(0xA68);
    set(record, model_record::kmd_template_ptr, templ);
    // Each node's display list address differs by 0x100, so node i can be recognised in the
    // emitted commands.
    for (uint32_t i = 0; i < count; i++) set(templ, kmd_template::display_lists[i], 0x80720000 + 0x100 * i);
}

void DrawingFixture::open_frame(uint16_t set_index) {
    memory.set_u16(kernel::framebuffer_index.address, set_index);
    main_start = scratch(0x400);
    turbo3d_start = scratch(0x400);
    memory.set_u32(kernel::main_list_cursor.address, main_start);
    memory.set_u32(kernel::turbo3d_cursor.address, turbo3d_start);
    // Emptying the draw list head makes sorted() start empty for this frame.
    memory.set_u32(kernel::draw_list.address, 0);
}

Commands DrawingFixture::main_list() {
    Commands out;
    // Reads 8-byte commands as word pairs, from the frame's start up to the current cursor value,
    // which is re-read on each step.
    for (uint32_t a = main_start; a < word(kernel::main_list_cursor.address); a += 8) {
        out.emplace_back(word(a), word(a + 4));
    }
    return out;
}

std::vector<std::vector<uint32_t>> DrawingFixture::turbo3d_list() {
    std::vector<std::vector<uint32_t>> out;
    // Each Turbo3D entry is 16 bytes, returned as its four words.
    for (uint32_t a = turbo3d_start; a < word(kernel::turbo3d_cursor.address); a += 16) out.push_back(words(a, 4));
    return out;
}

std::vector<uint32_t> DrawingFixture::sorted() {
    std::vector<uint32_t> out;
    // Follows the link word at +0x18 of each entry until it finds 0.
    for (uint32_t e = word(kernel::draw_list.address); e != 0; e = word(e + 0x18)) out.push_back(e);
    return out;
}

} // namespace quellmar::test
