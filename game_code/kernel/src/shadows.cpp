// Shadows: a model instance of a shadow asset that borrows its owner's node
// transforms, flattens them through its own local matrix and draws each node
// whose origin lands on the screen.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "kernel_flags.h"

using namespace quellmar;
using namespace quellmar::kernel;
namespace model_record = models::model_record;

namespace {

constexpr uint32_t frame_node_states = 30; // node states per framebuffer
constexpr uint32_t node_state_bytes = 88;
constexpr uint32_t state_matrix = 0x18;
constexpr float off_screen = 2.0f;

// The shadow's words: its record's own node array, and its owner.
constexpr Field<uint32_t> own_nodes{game_object::kind_words.offset};
constexpr Field<uint32_t> owner_of{game_object::kind_words.offset + 4};

void identity(uint8_t* rdram, uint32_t matrix) {
    for (uint32_t i = 0; i < 16; i++) {
        write_f32(rdram, matrix + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    }
}

// The projected origin of the scratch matrix's product, or (2, 2) when its w
// is 0.
bool on_screen(uint8_t* rdram) {
    const uint32_t product = models::scratch_matrix.address;
    const float w = read_f32(rdram, product + 0x3C);
    float x = off_screen;
    float y = off_screen;
    if (w != 0.0f) {
        x = read_f32(rdram, product + 0x30) / w;
        y = read_f32(rdram, product + 0x34) / w;
    }
    const double dx = x;
    const double dy = y;
    return dx >= -1.0 && dx <= 1.0 && dy >= -1.0 && dy <= 1.0;
}

} // namespace

// create_shadow (owner, shadow asset name, folder tag): v0 = the shadow, or 0
// when the object could not be made.
extern "C" void create_shadow(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t owner = a0(ctx);
    const uint32_t name = a1(ctx);
    const uint32_t tag = a2(ctx);
    GuestFrame frame(ctx, 24);
    call_game(rdram, ctx, str_copy, read(rdram, shadow_properties.address, model_properties::name), name);
    const uint32_t shadow = call_game(rdram, ctx, create_model_instance_with_properties, default_position.address, 0,
                                      shadow_properties.address, tag);
    if (shadow != 0) {
        const uint32_t record = read(rdram, shadow, game_object::model);
        write(rdram, shadow, owner_of, owner);
        write(rdram, shadow, own_nodes, read(rdram, record, model_record::node_transforms));
        write(rdram, record, model_record::node_transforms,
              read(rdram, read(rdram, owner, game_object::model), model_record::node_transforms));
        write(rdram, shadow, game_object::update, address_of::shadow_update);
        // Flattened: the output y keeps only the translation, and height
        // becomes depth (-1.5 per unit).
        for (const uint32_t element : {1u, 4u, 5u, 9u}) {
            write(rdram, shadow, game_object::local_matrix[element], 0.0f);
        }
        write(rdram, shadow, game_object::local_matrix[6], -1.5f);
    }
    return_u32(ctx, shadow);
}

// shadow_update (shadow): each node of the owner, flattened and projected, is
// drawn when its origin lies within the screen's square; nothing while the
// owner is hidden.
extern "C" void shadow_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t shadow = a0(ctx);
    const uint32_t owner = read(rdram, shadow, owner_of);
    if ((read(rdram, owner, game_object::flags) & flag_hidden) != 0) {
        return;
    }
    GuestFrame frame(ctx, 0x60);
    const uint32_t world = frame.local(0x18);
    identity(rdram, world);
    const uint32_t framebuffer = read(rdram, framebuffer_index);
    const uint32_t record = read(rdram, shadow, game_object::model);
    const uint32_t asset = read(rdram, record, model_record::model_template_ptr);
    const int16_t count = read(rdram, record, model_record::node_count);
    for (int32_t i = 0; i < count; i++) {
        const uint32_t node = read(rdram, record, model_record::node_transforms) + models::transform_node::size * i;
        call_game(rdram, ctx, math_mtxf_apply_parent, world, node + models::transform_node::world.offset,
                  shadow + game_object::local_matrix.offset);
        call_game(rdram, ctx, math_mtxf_mul, world, models::view_proj_mtx.address, models::scratch_matrix.address);
        if (!on_screen(rdram)) {
            continue;
        }
        const uint32_t slot = record + model_record::node_states.offset +
                              node_state_bytes * (static_cast<uint32_t>(i) + frame_node_states * framebuffer);
        call_game(rdram, ctx, math_mtxf2mtx, slot + state_matrix, models::scratch_matrix.address);
        const uint32_t first_record = read_u32(rdram, asset + models::model_template::node_objects.offset + 4 * i);
        write_u32(rdram, first_record + 4, slot);
        call_game(rdram, ctx, func_80035DF8, asset, i);
    }
}
