// Reading one asset's file from the cartridge into a new memory slot:
// compressed files through the streamed decoder, others in one read.

#include "asset_loading.h"
#include "game_common/call.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;

// asset_read(entry): a slot of the unpacked size, filled from the cartridge.
// When the heap has no room the file is left out with a warning and the
// entry freed (the game would read it into address 0).
extern "C" void asset_read(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = a0(ctx);
    const uint32_t size = read(rdram, entry, asset_entry::unpacked_size);
    call_game(rdram, ctx, func_80026A94, entry, size);
    const uint32_t data = read(rdram, entry, asset_entry::data);
    if (data == 0) {
        warn_about_file(rdram, "No room in the heap for the file", entry + asset_entry::name.offset);
        call_game(rdram, ctx, asset_free, entry);
        return;
    }
    if ((read(rdram, entry, asset_entry::flags) & entry_compressed) != 0) {
        call_game(rdram, ctx, func_80025A0C, entry);
    } else {
        read_cartridge(rdram, ctx, read(rdram, entry, asset_entry::rom_address), data, size);
    }
}
