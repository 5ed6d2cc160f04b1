#include "game_kernel/functions.h"
#include "game_table/game_table.h"
#include "pellnor/debug_harness.h"
#include "pellnor/game_description.h"

namespace pellnor {
namespace {

// XXH3-64 (seed 0) of the big-endian NTSC-U cartridge image this port is made
// for. A ROM passes only when its digest equals this value.
constexpr uint64_t quellmar_rom_hash = 0x5A6C1F3E8B2D4097ull;

morvex::GameEntry quellmar_entry() {
    morvex::GameEntry entry;
    entry.rom_hash = quellmar_rom_hash;
    entry.internal_name = "QUELL MAR";
    entry.game_id = u8"quellmar.n64.us";
    entry.mod_game_id = "quellmar";
    entry.save_type = morvex::SaveType::None;
    entry.is_enabled = true;
    entry.decompression_routine = nullptr;
    entry.has_compressed_code = false;
    entry.entrypoint_address = quellmar::code::get_entrypoint_address();
    entry.entrypoint = morvex_entrypoint;
    entry.thread_create_callback = nullptr;
    entry.on_init_callback = quellmar::debug::on_game_init;
    return entry;
}

} // namespace

std::vector<morvex::GameEntry> supported_games{quellmar_entry()};

} // namespace pellnor
