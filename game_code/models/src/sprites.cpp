// 3D sprites: a model instance whose frame chooses the node drawn, turned to
// face the camera, pushed unsorted at the head of the frame's draw list.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "model_records.h"
#include "object_flags.h"

using namespace quellmar;
using namespace quellmar::models;
namespace game_object = kernel::game_object;

// sprite3d_update (object). A frame outside the template's nodes draws
// nothing (its state slot would lie outside the record).
extern "C" void sprite3d_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t record = record_of(rdram, object);
    const int16_t frame = read(rdram, object, game_object::timer);
    const uint32_t templ = read(rdram, record, model_record::model_template_ptr);
    // The frame is the object's timer, used as a node index: with a template of 3 nodes, frames 0
    // to 2 draw and frame 3 or −1 does not.
    const bool drawable = frame >= 0 && static_cast<uint32_t>(frame) < read(rdram, templ, model_template::node_count);
    const uint32_t node = drawable ? static_cast<uint32_t>(frame) : 0;
    const uint32_t objects = drawable ? read(rdram, templ, model_template::node_objects[node]) : 0;
    const uint32_t object_count = drawable ? read(rdram, templ, model_template::node_object_counts[node]) : 0;
    // Node 0 stands in for an undrawable frame so the state address can be computed up front; it
    // is only written to after the drawable check passes.
    const uint32_t state = node_state(record, frame_set(rdram), node);

    // The object's task runs before its flags are read, so flag changes the task makes take effect
    // in this same call.
    call_game(rdram, ctx, task_execute, object);
    const uint32_t flags = read(rdram, object, game_object::flags);
    if ((flags & object_flags::not_updated) != 0 || !drawable) {
        return;
    }
    if ((flags & object_flags::translucent) != 0) {
        call_game(rdram, ctx, func_80034F34, object);
    }
    // Only the first two angles take the shared billboard values; the third angle stays as the
    // object set it.
    if ((flags & object_flags::keeps_rotation) == 0) {
        write(rdram, object, game_object::angles[0], read(rdram, billboard_angles[0]));
        write(rdram, object, game_object::angles[1], read(rdram, billboard_angles[1]));
    }
    const uint32_t local = object + game_object::local_matrix.offset;
    // The local matrix is rebuilt from angles and position on every call, then combined with the
    // view-projection matrix in the scratch and stored as fixed point in the node's state.
    call_game(rdram, ctx, math_rotate, local, object + game_object::angles.offset);
    call_game(rdram, ctx, math_translate, local, object + game_object::position.offset);
    call_game(rdram, ctx, math_mtxf_mul, local, view_proj_mtx.address, scratch_matrix.address);
    call_game(rdram, ctx, math_mtxf2mtx, state + state_matrix, scratch_matrix.address);

    const uint32_t entry = record + model_record::sprite_entry.offset;
    const uint32_t group = record + model_record::sprite_group.offset;
    write(rdram, entry, draw_entry::states[0], state);
    write(rdram, group, draw_group::items[0], objects);
    write(rdram, group, draw_group::object_counts[0], object_count);
    // Linking in at the head with no key comparison puts the sprite ahead of every entry already
    // listed.
    write(rdram, entry, draw_entry::next, read(rdram, kernel::draw_list));
    write(rdram, kernel::draw_list, entry);
}
