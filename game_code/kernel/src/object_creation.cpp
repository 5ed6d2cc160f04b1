// Steps shared by the object creators.

#include "object_creation.h"

#include <algorithm>

#include "game_common/guest_strings.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "kernel_flags.h"

namespace quellmar::kernel {

namespace {

// Bytes needed for name plus suffix plus the terminating zero, raised to `least` when that is
// larger. For example, lengths 5 and 4 with least 16 give max(16, 10) = 16; with least 8 they give
// 10.
uint32_t buffer_size(uint8_t* rdram, uint32_t name, uint32_t suffix, uint32_t least) {
    // Either piece may be absent (0).
    const auto length = [&](uint32_t text) { return text != 0 ? guest_length(rdram, text) : 0; };
    return std::max(least, length(name) + length(suffix) + 1);
}

} // namespace

uint32_t new_object(uint8_t* rdram, morvex_context* ctx, int16_t priority, uint32_t position, uint32_t task) {
    const uint32_t object = call_game(rdram, ctx, obj_allocate, priority);
    if (object != 0) {
        // The guest frame is open only while obj_init runs, which takes five arguments.
        GuestFrame frame(ctx, 0x18);
        call_game(rdram, ctx, obj_init, object, position, default_angles.address, 0, task);
    }
    return object;
}

void abandon_object(uint8_t* rdram, uint32_t object) {
    // Once flag_remove is set, the object pass hides the object on one pass and removes it on the
    // next. The update and model fields are also replaced.
    write(rdram, object, game_object::update, address_of::task_end);
    write(rdram, object, game_object::flags, flag_remove);
    write(rdram, object, game_object::model, 0);
}

uint32_t find_asset_entry(uint8_t* rdram, morvex_context* ctx, uint32_t name, uint32_t tag) {
    // A negative index means not found. Index 3, for example, gives the table base plus three
    // entry sizes.
    const int32_t index = static_cast<int32_t>(call_game(rdram, ctx, asset_find, name, tag));
    return index < 0 ? 0 : models::asset_table.address + static_cast<uint32_t>(index) * models::asset_entry::size;
}

// The frame reserves outgoing_area (0x20) bytes ahead of the text, so address() points past them.
NameBuffer::NameBuffer(uint8_t* rdram, morvex_context* ctx, uint32_t name, uint32_t suffix, uint32_t least)
    : frame_(ctx, outgoing_area + buffer_size(rdram, name, suffix, least)) {
    call_game(rdram, ctx, str_copy, address(), name);
    if (suffix != 0) {
        call_game(rdram, ctx, str_concat, address(), suffix);
    }
}

} // namespace quellmar::kernel
