// The 3D object kinds: model instances (with a record of the model pool), kmd
// objects (with a record from the heap) and 3D sprites (model instances that
// face the camera), and the node transforms of a model's node table.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_sdk/functions.h"
#include "kernel_flags.h"
#include "object_creation.h"
#include "pools.h"

using namespace quellmar;
using namespace quellmar::kernel;
namespace draw_entry = models::draw_entry;
namespace draw_group = models::draw_group;
namespace model_record = models::model_record;
namespace model_template = models::model_template;

namespace {

constexpr uint32_t flag_sprite = 0x2;
constexpr uint32_t flag_low_sprite_key = 0x800;
constexpr uint32_t flags_model_instance = 0x44000;
constexpr uint32_t flag_properties_instance = 0x40000;
constexpr uint32_t flags_sprite_instance = 0x6002;
constexpr uint32_t flag_asset_bit = 0x80000000u;
constexpr int16_t default_priority = 0x1000;
constexpr uint8_t sprite_alpha = 0x80;
constexpr int32_t root_node_index = -1;
constexpr int32_t root_parent_index = -2;
constexpr uint32_t name_buffer_bytes = 24;
constexpr uint32_t state_header_bytes = 24;
constexpr uint32_t node_state_bytes = 88;
constexpr uint32_t frame_states_offset = 0x1500 - 0xAB0; // the same nodes' states for framebuffer 1
constexpr uint32_t node_table_stride = 16;

uint32_t node_state(uint32_t record, uint32_t node) {
    return record + model_record::node_states.offset + node_state_bytes * node;
}

// Each node's Turbo3D state header, copied for both framebuffers, and the
// per-node bytes cleared (the first row only by create_model_instance).
void copy_node_states(uint8_t* rdram, morvex_context* ctx, uint32_t record, uint32_t asset, int16_t count,
                      bool clear_first_bytes) {
    for (int32_t i = 0; i < count; i++) {
        const uint32_t header = read_u32(rdram, asset + model_template::node_states.offset + 4 * i);
        for (const uint32_t state : {node_state(record, i), node_state(record, i) + frame_states_offset}) {
            if (header != 0) {
                call_game(rdram, ctx, memcpy_morvex, state, header, state_header_bytes);
            } else {
                // A node without batches (or one the heap had no room for) has
                // no states in its template: it draws nothing.
                call_game(rdram, ctx, mem_fill, state, 0, state_header_bytes);
            }
        }
        if (clear_first_bytes) {
            write(rdram, record, model_record::node_changed[i], 0);
        }
        write(rdram, record, model_record::node_zbuffer_applied[i], 0);
        write(rdram, record, model_record::node_zbuffer[i], 0);
    }
}

// The name, priority and task of a properties creator: the name argument, or
// the properties' name when it is 0.
struct Description {
    uint32_t name;
    int16_t priority;
    uint32_t task;
    uint32_t node_data;
};

Description describe(uint8_t* rdram, uint32_t name, uint32_t properties) {
    if (properties == 0) {
        return {name, default_priority, 0, 0};
    }
    return {name != 0 ? name : read(rdram, properties, model_properties::name),
            read(rdram, properties, model_properties::priority), read(rdram, properties, model_properties::task),
            read(rdram, properties, model_properties::node_data)};
}

uint32_t asset_of(uint8_t* rdram, morvex_context* ctx, uint32_t name, uint32_t tag) {
    const uint32_t entry = find_asset_entry(rdram, ctx, name, tag);
    return entry != 0 ? read(rdram, entry, models::asset_entry::data2) : 0;
}

void set_node_transforms(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t record, uint32_t asset) {
    if (read(rdram, asset, model_template::hierarchy) != 0) {
        call_game(rdram, ctx, init_model_node_transforms, object, asset);
    } else {
        write(rdram, record, model_record::node_transforms, 0);
    }
}

// The draw entry and batch a 3D sprite pushes at the head of the draw list.
void set_sprite_entry(uint8_t* rdram, uint32_t record, int32_t key) {
    const uint32_t entry = record + model_record::sprite_entry.offset;
    const uint32_t batch = record + model_record::sprite_group.offset;
    write(rdram, batch, draw_group::kind, 1);
    write(rdram, batch, draw_group::node_count, 1);
    write(rdram, entry, draw_entry::group, batch);
    write(rdram, entry, draw_entry::key, key);
    write(rdram, entry, draw_entry::flags, 0);
}

// A new object holding a model, updated by `update`; 0 when the object pool is
// exhausted.
uint32_t new_model_object(uint8_t* rdram, morvex_context* ctx, int16_t priority, uint32_t position, uint32_t task,
                          uint32_t update) {
    const uint32_t object = new_object(rdram, ctx, priority, position, task);
    if (object != 0) {
        write(rdram, object, game_object::update, update);
        write(rdram, object, game_object::flags, flag_has_model);
    }
    return object;
}

} // namespace

// init_model_node_transforms (object, model asset): the root node under the
// object's node, and one heap-allocated node per entry of the node table under
// its parent (parents come first in the table).
extern "C" void init_model_node_transforms(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t asset = a1(ctx);
    const uint32_t record = read(rdram, object, game_object::model);
    const uint32_t count = read(rdram, asset, model_template::node_count);
    const uint32_t root = record + model_record::root_transform.offset;
    call_game(rdram, ctx, init_transform, object + game_object::node.offset, root, root_node_index, root_parent_index);
    const uint32_t nodes = call_game(rdram, ctx, mem_alloc, count * models::transform_node::size);
    write(rdram, record, model_record::node_transforms, nodes);

    const uint32_t table = read(rdram, asset, model_template::hierarchy);
    write(rdram, record, model_record::node_rest_offsets, table + node_table_stride);
    for (uint32_t i = 0; i < 3; i++) {
        write_u32(rdram, record + model_record::root_rest_translation[i].offset, read_u32(rdram, table + 4 + 4 * i));
    }
    call_game(rdram, ctx, math_translate, record + model_record::root_local.offset,
              record + model_record::root_rest_translation.offset);
    // A heap without room leaves the model with its root node alone instead of
    // building nodes at address 0.
    if (nodes == 0) {
        return;
    }
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t entry = table + node_table_stride * (k + 1);
        const int32_t parent_index = read_s32(rdram, entry);
        const uint32_t parent =
            parent_index < 0 ? root : nodes + models::transform_node::size * static_cast<uint32_t>(parent_index);
        const uint32_t node = nodes + models::transform_node::size * k;
        call_game(rdram, ctx, init_transform, parent, node, k, parent_index);
        call_game(rdram, ctx, math_translate, node + models::transform_node::local.offset, entry + 4);
    }
}

// create_model_instance (position, priority, task, model asset): v0 = the
// object, or 0 when the model pool is empty or no asset is given (the object
// taken is then removed by the next object pass: the game would read the
// template at address 0, as callers pass a model word of the data that stays 0
// when its file is missing, like the hit sparks) or the object pool exhausted.
extern "C" void create_model_instance(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t position = a0(ctx);
    const int16_t priority = static_cast<int16_t>(a1(ctx));
    const uint32_t task = a2(ctx);
    const uint32_t asset = a3(ctx);
    const uint32_t object = new_model_object(rdram, ctx, priority, position, task, models::address_of::model_update);
    if (object == 0) {
        return_u32(ctx, 0);
        return;
    }
    if (asset == 0 || pool_free_count(rdram, model_pool.address) == 0) {
        abandon_object(rdram, object);
        return_u32(ctx, 0);
        return;
    }
    const uint32_t record = pool_take(rdram, model_pool.address);
    write(rdram, object, game_object::model, record);
    write(rdram, record, model_record::model_template_ptr, asset);
    write(rdram, record, model_record::kmd_template_ptr, 0);
    const int16_t count = read(rdram, asset, model_template::node_count_low);
    write(rdram, record, model_record::node_count, count);
    copy_node_states(rdram, ctx, record, asset, count, true);

    if (read(rdram, asset, model_template::hierarchy) != 0) {
        call_game(rdram, ctx, init_model_node_transforms, object, asset);
    } else {
        write(rdram, record, model_record::node_transforms, 0);
        call_game(rdram, ctx, init_transform, object + game_object::node.offset,
                  record + model_record::root_transform.offset, root_node_index, root_parent_index);
        for (uint32_t i = 0; i < 3; i++) {
            write(rdram, record, model_record::root_rest_translation[i], 0);
        }
        call_game(rdram, ctx, math_translate, record + model_record::root_local.offset,
                  record + model_record::root_rest_translation.offset);
    }
    write(rdram, record, model_record::animation_table, read(rdram, asset, model_template::animation_table));
    write(rdram, record, model_record::template_size_word, read(rdram, asset, model_template::size_word));
    set_bits(rdram, object, game_object::flags, flags_model_instance);

    const uint32_t node_records = read(rdram, asset, model_template::draw_groups);
    write(rdram, record, model_record::draw_entry_count, static_cast<uint32_t>(static_cast<int32_t>(count)));
    write(rdram, record, model_record::draw_groups, node_records);
    for (int32_t i = 0; i < count; i++) {
        write_u32(rdram, record + model_record::draw_entries.offset + draw_entry::size * i + draw_entry::group.offset,
                  node_records + draw_group::size * i);
    }
    write(rdram, record, model_record::field_a20, 0);
    write(rdram, record, model_record::animation_request, 0);
    write(rdram, record, model_record::root_motion_x_offset, read(rdram, record, model_record::field_a20));
    if (read(rdram, record, model_record::animation_table) != 0) {
        call_game(rdram, ctx, model_change_animation, object);
    }
    if ((read(rdram, asset, model_template::kind) & 1) != 0) {
        set_bits(rdram, object, game_object::flags, flag_asset_bit);
    }
    return_u32(ctx, object);
}

// create_model_instance_with_properties (position, name or 0, properties or 0,
// tag): v0 = the object. The game takes a model record without looking and
// looks the asset up without a test; here an empty model pool or a missing
// asset leaves the object for removal and gives 0, as an empty pool does for
// create_model_instance.
extern "C" void create_model_instance_with_properties(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t position = a0(ctx);
    const uint32_t properties = a2(ctx);
    const uint32_t tag = a3(ctx);
    const Description description = describe(rdram, a1(ctx), properties);
    NameBuffer name(rdram, ctx, description.name, 0, name_buffer_bytes);

    const uint32_t object = new_model_object(rdram, ctx, description.priority, position, description.task,
                                             models::address_of::model_update);
    if (object == 0) {
        return_u32(ctx, 0);
        return;
    }
    const uint32_t asset =
        pool_free_count(rdram, model_pool.address) != 0 ? asset_of(rdram, ctx, name.address(), tag) : 0;
    if (asset == 0) {
        abandon_object(rdram, object);
        return_u32(ctx, 0);
        return;
    }
    const uint32_t record = pool_take(rdram, model_pool.address);
    write(rdram, object, game_object::model, record);
    write(rdram, record, model_record::kmd_template_ptr, 0);
    write(rdram, record, model_record::model_template_ptr, asset);
    const int16_t count = read(rdram, asset, model_template::node_count_low);
    write(rdram, record, model_record::node_count, count);
    copy_node_states(rdram, ctx, record, asset, count, false);
    set_node_transforms(rdram, ctx, object, record, asset);
    write(rdram, record, model_record::animation_table, read(rdram, asset, model_template::animation_table));
    write(rdram, record, model_record::animation_current, -1);
    write(rdram, record, model_record::template_size_word, read(rdram, asset, model_template::size_word));
    if (description.node_data != 0) {
        call_game(rdram, ctx, func_800359E4, record, description.node_data);
    } else {
        write(rdram, record, model_record::draw_groups, 0);
    }
    set_bits(rdram, object, game_object::flags, flag_properties_instance);
    write(rdram, record, model_record::field_a20, 0);
    write(rdram, record, model_record::root_motion_x_offset, read(rdram, record, model_record::field_a20));
    return_u32(ctx, object);
}

// create_kmd_object (position, name or 0, properties or 0, tag): v0 = the
// object, its record taken from the heap. A heap without room or a missing
// asset leaves the object for removal and gives 0.
extern "C" void create_kmd_object(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t position = a0(ctx);
    const uint32_t properties = a2(ctx);
    const uint32_t tag = a3(ctx);
    const Description description = describe(rdram, a1(ctx), properties);
    NameBuffer name(rdram, ctx, description.name, kmd_suffix.address, name_buffer_bytes);

    const uint32_t object = new_model_object(rdram, ctx, description.priority, position, description.task,
                                             models::address_of::model_update_kmd);
    if (object == 0) {
        return_u32(ctx, 0);
        return;
    }
    const uint32_t record = call_game(rdram, ctx, mem_alloc, model_record::size);
    write(rdram, object, game_object::model, record);
    const uint32_t asset = record != 0 ? asset_of(rdram, ctx, name.address(), tag) : 0;
    if (asset == 0) {
        if (record != 0) {
            call_game(rdram, ctx, mem_free, record);
        }
        abandon_object(rdram, object);
        return_u32(ctx, 0);
        return;
    }
    write(rdram, record, model_record::model_template_ptr, 0);
    write(rdram, record, model_record::kmd_template_ptr, asset);
    write(rdram, record, model_record::node_count, read(rdram, asset, model_template::node_count_low));
    set_node_transforms(rdram, ctx, object, record, asset);
    write(rdram, record, model_record::animation_table, read(rdram, asset, model_template::animation_table));
    write(rdram, record, model_record::template_size_word, read(rdram, asset, models::kmd_template::list_size));
    if (description.node_data != 0) {
        call_game(rdram, ctx, func_800352FC, record, description.node_data);
    } else {
        write(rdram, record, model_record::draw_groups, 0);
    }
    return_u32(ctx, object);
}

// create_3dsprite (position, priority, task, model asset): v0 = the sprite, or
// 0 (nothing created) when the model pool is empty.
extern "C" void create_3dsprite(uint8_t* rdram, morvex_context* ctx) {
    if (pool_free_count(rdram, model_pool.address) == 0) {
        return_u32(ctx, 0);
        return;
    }
    const uint32_t object = call_game(rdram, ctx, create_model_instance, a0(ctx), a1(ctx), a2(ctx), a3(ctx));
    if (object != 0) {
        write(rdram, object, game_object::update, models::address_of::sprite3d_update);
        write(rdram, object, game_object::timer, 0);
        set_bits(rdram, object, game_object::flags, flags_sprite_instance);
        write(rdram, object, game_object::alpha, sprite_alpha);
        set_sprite_entry(rdram, read(rdram, object, game_object::model), -9000);
    }
    return_u32(ctx, object);
}

// create_3dsprite_with_properties (position, properties, tag): v0 = the
// sprite, or 0 (nothing created) unless two model records are free.
extern "C" void create_3dsprite_with_properties(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t position = a0(ctx);
    const uint32_t properties = a1(ctx);
    const uint32_t tag = a2(ctx);
    if (pool_free_count(rdram, model_pool.address) < 2) {
        return_u32(ctx, 0);
        return;
    }
    const uint32_t object = call_game(rdram, ctx, create_model_instance_with_properties, position, 0, properties, tag);
    if (object != 0) {
        write(rdram, object, game_object::update, models::address_of::sprite3d_update);
        write(rdram, object, game_object::timer,
              static_cast<int16_t>(read(rdram, properties, model_properties::first_frame)));
        set_bits(rdram, object, game_object::flags, read(rdram, properties, model_properties::flags) | flag_sprite);
        write(rdram, object, game_object::alpha, sprite_alpha);
        const bool low_key = (read(rdram, object, game_object::flags) & flag_low_sprite_key) != 0;
        set_sprite_entry(rdram, read(rdram, object, game_object::model),
                         low_key ? static_cast<int32_t>(0x80000000u) : 0x7FFFFFFF);
    }
    return_u32(ctx, object);
}
