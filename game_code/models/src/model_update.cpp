// The per-frame update of model instances (Turbo3D objects, one fixed-point
// matrix per node in the frame's state set) and of kmd objects (matrices and
// display-list calls in the main list): tasks, depth-test and colour
// switches, animation, matrices, and the depth-sorted entries.

#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "model_records.h"
#include "object_flags.h"

using namespace quellmar;
using namespace quellmar::models;
namespace game_object = kernel::game_object;

namespace {

// The depth bias handed to func_8003561C for an object whose low_depth flag is set; any other
// object passes 0.
constexpr int32_t low_depth_bias = -10000;
// A bit ORed into a draw entry's flags while the object has deferred_entries; nothing in this file
// clears it, so it stays set once written.
constexpr uint32_t entry_deferred = 0x2;

// Callers read the flags again after each game call rather than keep one value, because those
// calls can change them (func_80034AB8, for one, sets or clears zbuffer_forced_off).
uint32_t flags_of(uint8_t* rdram, uint32_t object) { return read(rdram, object, game_object::flags); }

// The object's local matrix from its angles and position, and its transform
// tree's world matrices from it.
void rebuild_object_matrices(uint8_t* rdram, morvex_context* ctx, uint32_t object) {
    // The rotation and translation both go into the same local matrix before the transform tree is
    // synced, so its world matrices are built from this frame's angles and position.
    const uint32_t local = object + game_object::local_matrix.offset;
    call_game(rdram, ctx, math_rotate, local, object + game_object::angles.offset);
    call_game(rdram, ctx, math_translate, local, object + game_object::position.offset);
    call_game(rdram, ctx, math_sync_transforms, object + game_object::node.offset);
}

// The requested animation started, and a new frame applied.
void step_animation(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t record) {
    // animation_current trails animation_request: a mismatch starts the new animation once and
    // then records it, so an unchanged request costs nothing.
    const int16_t request = read(rdram, record, model_record::animation_request);
    if (read(rdram, record, model_record::animation_current) != request) {
        call_game(rdram, ctx, model_change_animation, object);
        write(rdram, record, model_record::animation_current, request);
    }
    // field_86 holds the last timer value processed: with timer 5 and field_86 4 the animation is
    // processed and field_86 becomes 5, and a second call before the timer moves skips it.
    const int16_t frame = read(rdram, object, game_object::timer);
    if (read(rdram, object, game_object::field_86) != frame) {
        call_game(rdram, ctx, model_process_animation, object);
        call_game(rdram, ctx, model_update_animated_params, object);
        write(rdram, object, game_object::field_86, frame);
    }
}

// matrix := world x view-projection in fixed point.
void project_into(uint8_t* rdram, morvex_context* ctx, uint32_t matrix, uint32_t world, uint32_t view) {
    // The float product goes through the one shared scratch matrix, so each call overwrites the
    // previous result before converting it into the state's fixed-point matrix.
    call_game(rdram, ctx, math_mtxf_mul, world, view, scratch_matrix.address);
    call_game(rdram, ctx, math_mtxf2mtx, matrix, scratch_matrix.address);
}

void draw_unanimated_instance(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t record, uint32_t set) {
    const uint32_t templ = read(rdram, record, model_record::model_template_ptr);
    // Only node 0's state of the set being built is used, so the set the other frame still reads
    // is left alone.
    const uint32_t state = node_state(record, set, 0);
    rebuild_object_matrices(rdram, ctx, object);
    // The matrix is projected before the checks below, so a record with no nodes still has its
    // state matrix written.
    project_into(rdram, ctx, state + state_matrix, object + game_object::local_matrix.offset, view_proj_mtx.address);
    // A template refused or left without objects has nothing to draw.
    if (node_count_of(rdram, record) == 0 || read(rdram, templ, model_template::node_object_counts[0]) == 0) {
        return;
    }
    call_game(rdram, ctx, func_80035DF8, templ, 0);
    // The objects just appended carry the state pointer set on the previous
    // pass: the template's object is only pointed at this frame's state now.
    write(rdram, read(rdram, templ, model_template::node_objects[0]), t3d_object::state, state);
}

void draw_animated_instance(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t record, uint32_t set) {
    step_animation(rdram, ctx, object, record);
    rebuild_object_matrices(rdram, ctx, object);
    if (read(rdram, record, model_record::draw_groups) == 0) {
        return; // an animated instance draws only through its draw groups
    }
    // The draw groups are handed to func_8003561C before the entries are filled, and the flags are
    // read again after that call.
    call_game(rdram, ctx, func_8003561C, object,
              (flags_of(rdram, object) & object_flags::low_depth) != 0 ? low_depth_bias : 0);
    const uint32_t flags = flags_of(rdram, object);
    const uint32_t view =
        (flags & object_flags::second_view) != 0 ? default_view_proj_mtx.address : view_proj_mtx.address;
    const uint32_t count = read(rdram, record, model_record::draw_entry_count);
    // For each entry, every node of its group gets its state matrix projected and the entry's
    // state slot pointed at it; for a group of nodes {3, 7} in set 1, the slots hold the states at
    // indices 30+3 and 30+7 past node_states.
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t entry = record + model_record::draw_entries.offset + draw_entry::size * i;
        if ((flags & object_flags::deferred_entries) != 0) {
            set_bits(rdram, entry, draw_entry::flags, entry_deferred);
        }
        const uint32_t group = read(rdram, entry, draw_entry::group);
        for (int32_t j = 0; j < read(rdram, group, draw_group::node_count); j++) {
            const uint32_t node =
                static_cast<uint32_t>(read(rdram, group, draw_group::nodes[static_cast<uint32_t>(j)]));
            const uint32_t state = node_state(record, set, node);
            project_into(rdram, ctx, state + state_matrix,
                         node_transform(rdram, record, node) + transform_node::world.offset, view);
            write(rdram, entry, draw_entry::states[static_cast<uint32_t>(j)], state);
        }
    }
    // The entries go to func_80037788 only after every state pointer in them has been written for
    // this frame.
    call_game(rdram, ctx, func_80037788, record + model_record::draw_entries.offset, count);
}

// A node's world matrix into its fixed-point matrix of the frame's set.
uint32_t fix_node_matrix(uint8_t* rdram, morvex_context* ctx, uint32_t record, uint32_t node, uint32_t set) {
    const uint32_t transform = node_transform(rdram, record, node);
    // Each transform holds two fixed-point matrices, one per set: set 0 at its start and set 1 at
    // +0x40, so a transform at T yields T+0x40 in set 1.
    const uint32_t matrix = transform + fixed_matrix_bytes * set;
    call_game(rdram, ctx, math_mtxf2mtx, matrix, transform + transform_node::world.offset);
    return matrix;
}

uint32_t node_list(uint8_t* rdram, uint32_t templ, uint32_t node) {
    // A kmd template's display list for the node, as an address; callers convert it with
    // physical() before they emit it.
    return read(rdram, templ, kmd_template::display_lists[node]);
}

} // namespace

// model_update (object), once per frame.
extern "C" void model_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t record = record_of(rdram, object);
    const uint32_t set = frame_set(rdram);
    // Tasks run before the not_updated check, so an object with that flag still runs its tasks and
    // nothing else.
    call_game(rdram, ctx, task_execute, object);
    if ((flags_of(rdram, object) & object_flags::not_updated) != 0) {
        return;
    }
    // With all_nodes_zbuffered, every node's wanted flag is set back to 1 each frame, and the
    // switch below runs even when zbuffer_frozen is set.
    if ((flags_of(rdram, object) & object_flags::all_nodes_zbuffered) != 0) {
        call_game(rdram, ctx, func_800349F0, object);
    }
    const uint32_t flags = flags_of(rdram, object);
    if ((flags & object_flags::zbuffer_frozen) == 0 || (flags & object_flags::all_nodes_zbuffered) != 0) {
        call_game(rdram, ctx, func_80034AB8, object);
    }
    call_game(rdram, ctx, func_80034F34, object);
    // The camera-facing angles are copied before either draw path rebuilds the object's matrices,
    // so this frame's rotation already uses them.
    if ((flags_of(rdram, object) & object_flags::faces_camera) != 0) {
        write(rdram, object, game_object::angles[0], read(rdram, billboard_angles[0]));
        write(rdram, object, game_object::angles[1], read(rdram, billboard_angles[1]));
    }
    if (read(rdram, record, model_record::animation_table) == 0) {
        draw_unanimated_instance(rdram, ctx, object, record, set);
    } else {
        draw_animated_instance(rdram, ctx, object, record, set);
    }
}

// model_update_kmd (object), once per frame. Its matrices are plain world
// matrices: the main list's projection comes from the frame.
extern "C" void model_update_kmd(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t record = record_of(rdram, object);
    const uint32_t templ = read(rdram, record, model_record::kmd_template_ptr);
    const uint32_t set = frame_set(rdram);
    call_game(rdram, ctx, task_execute, object);
    rebuild_object_matrices(rdram, ctx, object);
    // func_80036228 reads its display lists through kmd_dl_table, so the table must point at this
    // template before any node is emitted.
    write(rdram, kmd_dl_table, templ + kmd_template::display_lists.offset);
    const uint32_t count = static_cast<uint32_t>(node_count_of(rdram, record));

    if (read(rdram, record, model_record::animation_table) == 0) {
        const uint32_t node = object + game_object::node.offset;
        // An unanimated kmd object uses its own node's matrix for the set, loaded once, and every
        // node's list is called under that one matrix.
        const uint32_t matrix = node + fixed_matrix_bytes * set;
        call_game(rdram, ctx, math_mtxf2mtx, matrix, node + transform_node::world.offset);
        emit(rdram, kernel::main_list_cursor, gbi_load_modelview, physical(matrix));
        for (uint32_t i = 0; i < count; i++) {
            emit(rdram, kernel::main_list_cursor, gbi_call_list, physical(node_list(rdram, templ, i)));
        }
        return;
    }
    step_animation(rdram, ctx, object, record);
    if (read(rdram, record, model_record::draw_groups) == 0) {
        // Without draw groups, each node loads its own matrix and then calls its list straight
        // away.
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t matrix = fix_node_matrix(rdram, ctx, record, i, set);
            emit(rdram, kernel::main_list_cursor, gbi_load_modelview, physical(matrix));
            emit(rdram, kernel::main_list_cursor, gbi_call_list, physical(node_list(rdram, templ, i)));
        }
        return;
    }
    // With draw groups nothing is emitted here: the matrices for the set are only fixed, and
    // func_80037788 receives the draw entries.
    call_game(rdram, ctx, func_8003561C, object, 0);
    for (uint32_t i = 0; i < count; i++) {
        fix_node_matrix(rdram, ctx, record, i, set);
    }
    call_game(rdram, ctx, func_80037788, record + model_record::draw_entries.offset,
              read(rdram, record, model_record::draw_entry_count));
}
