// A fighter's asset folder: its path from the character, the side and the
// stage, loaded under the player's tag; of the throw animations in it, only
// those against the opponent's character are read.

#include "character_files.h"
#include "fighter_records.h"
#include "game_models/functions.h"
#include "guest_names.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

namespace asset_entry = models::asset_entry;
namespace settings_record = modes::player_settings_record;

constexpr uint32_t compared_characters = 6;
constexpr uint16_t entry_free = 1;
constexpr uint16_t throw_tag_offset = 0x5000;

// The path's last place is the record's 40-byte field: a longer path is kept
// cut (the next spawn then reloads the folder).
void keep_path(uint8_t* rdram, uint32_t p, uint32_t path) {
    const uint32_t field = p + player_record::folder_path.offset;
    uint32_t i = 0;
    for (; i + 1 < player_record::folder_path.size && read_u8(rdram, path + i) != 0; i++) {
        write_u8(rdram, field + i, read_u8(rdram, path + i));
    }
    write_u8(rdram, field + i, 0);
}

void open_folder(uint8_t* rdram, morvex_context* ctx, uint32_t index, uint32_t path) {
    const uint32_t p = player_record_of(index);
    if (call_game(rdram, ctx, str_compare, path, p + player_record::folder_path.offset) != 0) {
        call_game(rdram, ctx, func_8002630C, index);
        keep_path(rdram, p, path);
    }
    write(rdram, models::loader_state, address_of::asset_redirect_opponent_grab);
    call_game(rdram, ctx, asset_open_folder, path, index);
}

} // namespace

// open_player_asset_folder (player index): the character's folder for this
// side and stage, or the alternative model's fixed folder. A folder already
// open for the player is not unloaded first.
extern "C" void open_player_asset_folder(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t index = static_cast<uint16_t>(a0(ctx));
    const uint32_t settings = settings_of(index);
    if (read(rdram, settings, settings_record::alternative_model) != 0) {
        GuestName path(rdram, ctx, {alt_folder_path.address});
        open_folder(rdram, ctx, index, path.address());
        return;
    }
    // The folder code reads the character as the settings word's low byte.
    const uint32_t name = character_name(rdram, read_u8(rdram, settings + settings_record::character.offset + 1));
    const uint32_t side = index != 0 ? folder_player_2.address : folder_player_1.address;
    const uint32_t stage =
        read(rdram, settings, settings_record::stage_owner) != 0 ? folder_stage_owner.address : folder_visitor.address;
    GuestName path(rdram, ctx, {folder_prefix.address, name, folder_separator.address, name, side, stage});
    open_folder(rdram, ctx, index, path.address());
}

// asset_redirect_opponent_grab (asset entry being loaded): the loader's hook
// for animation files. A throw animation against the opponent's character is
// read and filed under the throw tag; any other is skipped.
extern "C" void asset_redirect_opponent_grab(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = a0(ctx);
    const uint32_t name = entry + asset_entry::name.offset;
    const uint16_t tag = read(rdram, entry, asset_entry::tag);
    const int16_t opponent = read(rdram, settings_of(1u - tag), settings_record::character);
    const uint32_t first = throw_files_first.address + throw_file::size * static_cast<uint32_t>(opponent);
    const uint32_t second = throw_files_second.address + throw_file::size * static_cast<uint32_t>(opponent);

    const uint8_t kept = read_u8(rdram, name + compared_characters);
    write_u8(rdram, name + compared_characters, 0);
    const bool wanted =
        call_game(rdram, ctx, str_compare, name, read(rdram, first, throw_file::file_name)) == 0 ||
        call_game(rdram, ctx, str_compare, name, read(rdram, second, throw_file::file_name)) == 0;
    if (wanted) {
        write_u8(rdram, name + compared_characters, kept);
        call_game(rdram, ctx, asset_read, entry);
        write(rdram, entry, asset_entry::tag, static_cast<uint16_t>(tag + throw_tag_offset));
        return;
    }
    write_u8(rdram, name, 0);
    write(rdram, entry, asset_entry::flags, static_cast<uint16_t>(read(rdram, entry, asset_entry::flags) | entry_free));
}
