// The colour and alpha of a model instance, written into the primitive-colour
// command of every node's first Turbo3D state by a post-render hook when they
// change.

#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "model_records.h"

using namespace quellmar;
using namespace quellmar::models;
namespace game_object = kernel::game_object;

// func_80034F34 (object): the colour with the object's alpha, compared with
// the colour last applied.
extern "C" void func_80034F34(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    write(rdram, object, game_object::colour[3], read(rdram, object, game_object::alpha));
    bool changed = false;
    for (uint32_t i = 0; i < 4; i++) {
        changed = changed ||
                  read(rdram, object, game_object::colour[i]) != read(rdram, object, game_object::applied_colour[i]);
    }
    if (!changed) {
        return;
    }
    call_game(rdram, ctx, set_post_render_hook, address_of::func_80034D54, object);
    for (uint32_t i = 0; i < 4; i++) {
        write(rdram, object, game_object::applied_colour[i], read(rdram, object, game_object::colour[i]));
    }
}

// func_80034D54 (object), a post-render hook: the colour word of every node's
// first list that starts with a primitive colour (the template's lists, which
// every instance shares). v0 = 0: the hook runs once.
extern "C" void func_80034D54(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t record = record_of(rdram, object);
    const uint32_t templ = read(rdram, record, model_record::model_template_ptr);
    const uint32_t colour = static_cast<uint32_t>(read(rdram, object, game_object::colour[0])) << 24 |
                            static_cast<uint32_t>(read(rdram, object, game_object::colour[1])) << 16 |
                            static_cast<uint32_t>(read(rdram, object, game_object::colour[2])) << 8 |
                            read(rdram, object, game_object::alpha);
    for (int32_t i = 0; i < node_count_of(rdram, record); i++) {
        const uint32_t k = static_cast<uint32_t>(i);
        if (read(rdram, templ, model_template::node_object_counts[k]) == 0) {
            continue;
        }
        const uint32_t state = read(rdram, read(rdram, templ, model_template::node_objects[k]), t3d_object::state);
        const uint32_t list = read(rdram, state, kernel::turbo3d_state::rdp_commands);
        if (list != 0 && read_u32(rdram, list) == gbi_prim_colour) {
            write_u32(rdram, list + 4, colour);
        }
    }
    return_u32(ctx, 0);
}
