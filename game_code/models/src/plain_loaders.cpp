// Loaders of the file types that are read and, at most, relocated: offset
// tables, textures, two kinds read as they are, players' files read only
// when the player's settings ask for them, and animations, which a mode may
// redirect through a hook.

#include <algorithm>

#include "game_common/call.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_models/unlisted_functions.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr uint32_t player_settings_bytes = 18;

} // namespace

// func_80026DF0(entry): an offset table (count n, n offsets from the end of
// the table, then the payload) read, and its offsets turned into addresses
// written one word down over the count; the entry's second word holds n.
// A count larger than the file can hold is cut to what it holds.
extern "C" void func_80026DF0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = a0(ctx);
    call_game(rdram, ctx, asset_read, entry);
    const uint32_t data = read(rdram, entry, asset_entry::data);
    if (data == 0) {
        return;
    }
    const uint32_t size = read(rdram, entry, asset_entry::unpacked_size);
    const uint32_t n = std::min(read_u32(rdram, data), size < 4 ? 0u : (size - 4) / 4);
    const uint32_t payload = data + 4 + 4 * n;
    for (uint32_t i = 0; i < n; i++) {
        write_u32(rdram, data + 4 * i, read_u32(rdram, data + 4 * (i + 1)) + payload);
    }
    write(rdram, entry, asset_entry::data2, n);
}

// asset_load_tex(entry): a texture, read as it is.
extern "C" void asset_load_tex(uint8_t* rdram, morvex_context* ctx) { call_game(rdram, ctx, asset_read, a0(ctx)); }

// asset_load_oc(entry): read as it is.
extern "C" void asset_load_oc(uint8_t* rdram, morvex_context* ctx) { call_game(rdram, ctx, asset_read, a0(ctx)); }

// asset_load_sym(entry): read only when the player whose number is the tag
// wants it (byte +0x0E of the player's settings); otherwise nothing is read or
// allocated and the entry keeps no data.
extern "C" void asset_load_sym(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = a0(ctx);
    const uint32_t player = read(rdram, entry, asset_entry::tag);
    if (read_u8(rdram, symbol_file_wanted.address + player_settings_bytes * player) != 0) {
        call_game(rdram, ctx, asset_read, entry);
    }
}

// asset_load_mov(entry): handed to the function the hook word names, when a
// mode has set one; read as it is otherwise.
extern "C" void asset_load_mov(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = a0(ctx);
    const uint32_t hook = read(rdram, loader_state);
    if (hook != 0) {
        CallArguments(rdram, ctx).u32(entry);
        call_function(rdram, ctx, hook);
    } else {
        call_game(rdram, ctx, asset_read, entry);
    }
}
