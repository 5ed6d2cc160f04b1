/*
 * Builds an animation asset's name from a model's name plus a suffix, finds it in the asset table,
 * and binds the entry's block to a template. The name lives in a guest stack frame only while
 * asset_find runs. Binding registers func_8000C18C so that the block's own pointers shift with it
 * when the heap moves it.
 */
#include "animation_lookup.h"

#include "game_common/call.h"
#include "game_common/guest_strings.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "heap_calls.h"

namespace quellmar::models {

namespace {

static_assert(model_template::animation_table.offset == kmd_template::animation_table.offset);
static_assert(model_template::animation_count.offset == kmd_template::animation_count.offset);

constexpr uint32_t outgoing_area = 0x10;

} // namespace

uint32_t find_animation_entry(uint8_t* rdram, morvex_context* ctx, const AnimationName& name, uint32_t tag) {
    // The frame holds the outgoing argument area, the kept characters, the suffix and one
    // terminator.
    GuestFrame frame(ctx, outgoing_area + name.keep + guest_length(rdram, name.suffix) + 1);
    const uint32_t buffer = frame.local(outgoing_area);
    uint32_t length = 0;
    // Copying stops after keep characters, at the name's end, or at a dot when cut_at_dot is set.
    // For example, keep 4 on "ab.cd" with the cut gives "ab".
    while (length < name.keep && read_u8(rdram, name.model_name + length) != 0) {
        const uint8_t c = read_u8(rdram, name.model_name + length);
        if (name.cut_at_dot && c == '.') {
            break;
        }
        write_u8(rdram, buffer + length, c);
        length++;
    }
    write_u8(rdram, buffer + length, 0);
    call_game(rdram, ctx, str_concat, buffer, name.suffix);
    const int32_t index = static_cast<int32_t>(call_game(rdram, ctx, asset_find, buffer, tag));
    return index < 0 ? 0 : asset_table.address + asset_entry::size * static_cast<uint32_t>(index);
}

void attach_animation_block(uint8_t* rdram, morvex_context* ctx, uint32_t templ, uint32_t entry) {
    const int32_t slot = read(rdram, entry, asset_entry::slot);
    const uint32_t count = read(rdram, entry, asset_entry::data2);
    write(rdram, templ, model_template::animation_table, slot_block(rdram, slot));
    write(rdram, templ, model_template::animation_count, count);
    call_game(rdram, ctx, heap_set_move_callback, slot, address_of::func_8000C18C, count);
}

} // namespace quellmar::models
