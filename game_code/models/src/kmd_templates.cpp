// The template of kmd objects built from a model asset: one display list per
// node, the asset's node hierarchy and the animation asset of the model.

#include "animation_lookup.h"
#include "game_common/call.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "model_limits.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {
constexpr uint32_t short_name_characters = 3;
constexpr uint32_t outgoing_area = 0x18;
} // namespace

// func_8000DAB0 (kmd template, asset, name, skip-palette flag, folder tag on
// the stack). A model of more nodes than a model record holds is refused: the
// template gets no nodes.
extern "C" void func_8000DAB0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t templ = a0(ctx);
    const uint32_t asset = a1(ctx);
    const uint32_t name = a2(ctx);
    const uint8_t skip_palette = static_cast<uint8_t>(a3(ctx));
    const uint32_t tag = arg_u32(rdram, ctx, 4);
    GuestFrame frame(ctx, outgoing_area);

    const uint32_t n = accepted_node_count(rdram, asset, record_max_nodes, "a model record");
    const bool refused = n == 0 && read(rdram, asset, model_asset::node_count) != 0;
    write(rdram, templ, kmd_template::asset, asset);
    write(rdram, templ, kmd_template::node_count, n);
    for (uint32_t i = 0; i < n; i++) {
        call_game(rdram, ctx, func_8000C1C4, templ, i);
        call_game(rdram, ctx, func_8000D11C, templ, i, skip_palette);
    }
    const uint32_t hierarchy = !refused ? read(rdram, asset, model_asset::hierarchy) : 0;
    write(rdram, templ, kmd_template::hierarchy, hierarchy);
    const uint32_t entry =
        hierarchy != 0
            ? find_animation_entry(rdram, ctx, {name, short_name_characters, false, animation_suffix.address}, tag)
            : 0;
    if (entry == 0) {
        write(rdram, templ, kmd_template::animation_table, 0);
        return;
    }
    attach_animation_block(rdram, ctx, templ, entry);
}
