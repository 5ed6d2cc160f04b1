// The template of model instances built from a model asset: every node's
// Turbo3D objects, a copy of the node hierarchy, and the animation asset that
// goes with the model.

#include "animation_lookup.h"
#include "game_common/call.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_sdk/functions.h"
#include "heap_calls.h"
#include "model_limits.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr uint32_t name_buffer_characters = 15; // the game's 16-byte buffer with its terminator
constexpr uint32_t short_name_characters = 3;
constexpr uint32_t outgoing_area = 0x18;

} // namespace

// model_init_from_asset (template, asset, name, skip-palette flag, render
// template and folder tag on the stack). A model of more nodes than the
// template holds is refused: the template gets no nodes.
extern "C" void model_init_from_asset(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t templ = a0(ctx);
    const uint32_t asset = a1(ctx);
    const uint32_t name = a2(ctx);
    const uint8_t skip_palette = static_cast<uint8_t>(a3(ctx));
    const uint32_t render = arg_u32(rdram, ctx, 4);
    const uint32_t tag = arg_u32(rdram, ctx, 5);
    GuestFrame frame(ctx, outgoing_area);

    const uint32_t n = accepted_node_count(rdram, asset, template_max_nodes, "a model template");
    const bool refused = n == 0 && read(rdram, asset, model_asset::node_count) != 0;
    write(rdram, templ, model_template::asset, asset);
    write(rdram, templ, model_template::node_count, n);
    write(rdram, templ, model_template::first_build, read(rdram, asset, model_asset::first_build));
    for (uint32_t i = 0; i < 3; i++) {
        write(rdram, templ, model_template::build_bytes[i], 0);
    }
    for (uint32_t i = 0; i < n; i++) {
        call_game(rdram, ctx, model_build_node_batches, templ, i, skip_palette, render);
    }

    const uint32_t hierarchy = !refused ? read(rdram, asset, model_asset::hierarchy) : 0;
    uint32_t copy = 0;
    if (hierarchy != 0) {
        const uint32_t size = hierarchy_entry::size * (n + 1);
        copy = allocate(rdram, ctx, size);
        if (copy != 0) {
            call_game(rdram, ctx, memcpy_morvex, copy, hierarchy, size);
        }
    }
    write(rdram, templ, model_template::hierarchy, copy);

    uint32_t entry =
        !refused
            ? find_animation_entry(rdram, ctx, {name, name_buffer_characters, true, template_anim_suffix.address}, tag)
            : 0;
    if (entry == 0 && !refused) {
        entry =
            find_animation_entry(rdram, ctx, {name, short_name_characters, false, template_anim_suffix_2.address}, tag);
    }
    if (entry == 0) {
        write(rdram, templ, model_template::animation_table, 0);
        write(rdram, templ, model_template::animation_count, 0);
        return;
    }
    attach_animation_block(rdram, ctx, templ, entry);
}
