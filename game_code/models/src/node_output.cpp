// A node's drawing appended to the frame: its Turbo3D objects to the Turbo3D
// list, or a transform hierarchy as matrix pushes around display-list calls in
// the main list.

#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "model_records.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr uint32_t push_load_matrix = 0x01060040u; // model-view, push and load
constexpr uint32_t pop_matrix = 0xBD000000u;
constexpr uint32_t matrix_translation = 0x18; // the integer halves of row 3

} // namespace

// func_80035DF8 (template, node): each of the node's Turbo3D objects with the
// global state word 0.
extern "C" void func_80035DF8(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t templ = a0(ctx);
    const uint32_t node = a1(ctx);
    const uint32_t objects = read(rdram, templ, model_template::node_objects[node]);
    const uint32_t count = read(rdram, templ, model_template::node_object_counts[node]);
    for (uint32_t j = 0; j < count; j++) {
        const uint32_t object = objects + t3d_object::size * j;
        emit_object(rdram, kernel::turbo3d_cursor, 0, read(rdram, object, t3d_object::state),
                    read(rdram, object, t3d_object::vertices), read(rdram, object, t3d_object::triangles));
    }
}

// func_80036228 (parent node or 0, node): the node's world matrix in the
// fixed-point matrix of the frame's set, loaded (root) or pushed, then its
// children's subtrees, its own display list (from the kmd table) and a pop.
extern "C" void func_80036228(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t parent = a0(ctx);
    const uint32_t node = a1(ctx);
    const uint32_t matrix = node + fixed_matrix_bytes * frame_set(rdram);
    call_game(rdram, ctx, math_mtxf2mtx, matrix, node + transform_node::world.offset);
    write(rdram, node, transform_node::mtx_trans_ptr, matrix + matrix_translation);
    emit(rdram, kernel::main_list_cursor, parent == 0 ? gbi_load_modelview : push_load_matrix, physical(matrix));
    for (uint32_t child = read(rdram, node, transform_node::first_child); child != 0;
         child = read(rdram, child, transform_node::next_sibling)) {
        call_game(rdram, ctx, func_80036228, node, child);
    }
    const int32_t list = read(rdram, node, transform_node::node_index);
    if (list >= 0) {
        emit(rdram, kernel::main_list_cursor, gbi_call_list,
             read_u32(rdram, read(rdram, kmd_dl_table) + 4 * static_cast<uint32_t>(list)) ^ 0x80000000u);
    }
    emit(rdram, kernel::main_list_cursor, pop_matrix, 0);
}
