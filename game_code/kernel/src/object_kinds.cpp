// The code-only and 2D object kinds: workers and UI elements.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "object_creation.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

constexpr uint32_t worker_flags = 0x8;
constexpr uint32_t flag_ui_element = 0x10000;

} // namespace

// create_worker (update callback, priority): v0 = a worker with one task_end
// task, or 0 when the object pool is exhausted.
extern "C" void create_worker(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t callback = a0(ctx);
    const uint32_t object = new_object(rdram, ctx, static_cast<int16_t>(a1(ctx)), default_position.address, 0);
    if (object != 0) {
        write(rdram, object, game_object::flags, worker_flags);
        write(rdram, object, game_object::update, callback);
    }
    return_u32(ctx, object);
}

// create_ui_element (position, template, asset folder tag): v0 = an element
// drawn by func_80015724, or 0 when the object pool is exhausted. An image the
// asset table does not hold leaves the element without one (nothing is drawn
// for it) where the game would take the entry before the table.
extern "C" void create_ui_element(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t position = a0(ctx);
    const uint32_t element_template = a1(ctx);
    const uint32_t tag = a2(ctx);
    const uint32_t object = new_object(rdram, ctx, read(rdram, element_template, ui_element_template::priority),
                                       position, read(rdram, element_template, ui_element_template::task));
    if (object != 0) {
        write(rdram, object, game_object::update, address_of::func_80015724);
        write(rdram, object, game_object::flags,
              read(rdram, element_template, ui_element_template::flags) | flag_ui_element);
        write(rdram, object, game_object::timer, read(rdram, element_template, ui_element_template::first_frame));
        const uint32_t entry =
            find_asset_entry(rdram, ctx, read(rdram, element_template, ui_element_template::name), tag);
        write(rdram, object, game_object::image, entry != 0 ? read(rdram, entry, models::asset_entry::data) : 0);
    }
    return_u32(ctx, object);
}
