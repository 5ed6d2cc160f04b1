// Reading a character's data file into the fighter record: the move graph,
// moves, diversions, combat states, sound cues and the other blocks; the throw
// animations against the opponent's character; the last frames and trail
// windows of the combat states; the AI tables of a computer fighter and the
// optional second file.

#include "character_files.h"
#include "fighter_records.h"
#include "game_models/functions.h"
#include "guest_names.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

namespace settings_record = modes::player_settings_record;
namespace model_record = models::model_record;

constexpr uint16_t throw_tag_offset = 0x5000;
constexpr uint32_t extra_blocks = 4;

void attach_blocks(uint8_t* rdram, uint32_t p, uint32_t file, bool alternative) {
    const auto block = [&](uint32_t n) { return file_block(rdram, file, n); };
    write(rdram, p, player_record::move_records, block(0));
    write(rdram, p, player_record::transition_rows, block(1) + 4);
    write(rdram, p, player_record::transition_list, block(2));
    write(rdram, p, player_record::diversion_index, block(3));
    write(rdram, p, player_record::diversion_records, block(4));
    if (alternative) {
        write_u32(rdram, block(5), 0); // the alternative model has no combat states of its own
    }
    write(rdram, p, player_record::combat_states, block(5) + 4);
    write(rdram, p, player_record::sound_cues, block(6) + 4);
    write(rdram, p, player_record::data_value_7, read_u32(rdram, block(7)));
    write(rdram, p, player_record::move_table, block(8));
    write(rdram, p, player_record::data_block_9, block(9));
    write(rdram, p, player_record::data_block_10, block(10));
    write(rdram, p, player_record::data_block_11, block(11));
    write(rdram, p, player_record::depth_test_lists, block(16));
}

uint32_t animation_slot(uint8_t* rdram, uint32_t model, uint32_t state) {
    const int16_t animation = read(rdram, state, combat_state_record::animation);
    return read(rdram, model, model_record::animation_table) + 4u * static_cast<uint32_t>(animation);
}

// The state plays the animation `data` up to its last frame.
void give_throw_animation(uint8_t* rdram, morvex_context* ctx, uint32_t model, uint32_t state, uint32_t data,
                          bool clamp) {
    write_u32(rdram, animation_slot(rdram, model, state), data);
    if (clamp) {
        const uint32_t frames =
            call_game(rdram, ctx, func_80037394, model, read(rdram, state, combat_state_record::animation));
        write(rdram, state, combat_state_record::last_frame, static_cast<int16_t>(frames - 1));
    }
}

// A throw file is used only at an index above 0 (the game's test).
uint32_t throw_file_data(uint8_t* rdram, morvex_context* ctx, uint32_t table_entry, uint32_t suffix, uint32_t index) {
    GuestName name(rdram, ctx, {read(rdram, table_entry, throw_file::file_name), suffix});
    const int32_t entry = static_cast<int32_t>(
        call_game(rdram, ctx, asset_find, name.address(), static_cast<uint16_t>(index + throw_tag_offset)));
    if (entry <= 0) {
        return 0;
    }
    return read(rdram, models::asset_table.address + models::asset_entry::size * static_cast<uint32_t>(entry),
                models::asset_entry::data);
}

void load_throw_animations(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t index, uint32_t model) {
    const int16_t opponent = read(rdram, settings_of(1u - index), settings_record::character);
    const uint32_t first = throw_files_first.address + throw_file::size * static_cast<uint32_t>(opponent);
    const uint32_t second = throw_files_second.address + throw_file::size * static_cast<uint32_t>(opponent);
    const auto state = [&](int32_t n) { return combat_state_at(rdram, p, n); };

    if (const uint32_t data = throw_file_data(rdram, ctx, first, throw_suffix_first.address, index)) {
        give_throw_animation(rdram, ctx, model, state(read(rdram, first, throw_file::combat_state)), data, true);
    }
    if (const uint32_t data = throw_file_data(rdram, ctx, second, throw_suffix_second.address, index)) {
        // Against character 0 the second state keeps its last frame.
        give_throw_animation(rdram, ctx, model, state(read(rdram, second, throw_file::combat_state)), data,
                             opponent != 0);
        give_throw_animation(rdram, ctx, model, state(read(rdram, throw_third_states[opponent])), data, true);
    }
}

// A last frame of -1 means up to the animation's end, and none may lie beyond
// it; a missing trail window is the active window shifted.
void settle_combat_states(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t model) {
    const uint32_t states = read(rdram, p, player_record::combat_states);
    const uint32_t count = read_u32(rdram, states - 4);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t state = states + combat_state_record::size * i;
        const int32_t frames = static_cast<int32_t>(
            call_game(rdram, ctx, func_80037394, model, read(rdram, state, combat_state_record::animation)));
        const int16_t last = read(rdram, state, combat_state_record::last_frame);
        if (last == -1 || frames < last) {
            write(rdram, state, combat_state_record::last_frame, static_cast<int16_t>(frames - 1));
        }
        if (read(rdram, state, combat_state_record::trail_first) == -1 ||
            read(rdram, state, combat_state_record::trail_end) == -1) {
            write(rdram, state, combat_state_record::trail_first,
                  static_cast<int16_t>(read(rdram, state, combat_state_record::active_first) + 3));
            write(rdram, state, combat_state_record::trail_end,
                  static_cast<int16_t>(read(rdram, state, combat_state_record::active_last) - 1));
        }
    }
}

void load_extra_data(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t index, int16_t character,
                     bool alternative) {
    const auto load = [&](uint32_t name) {
        const uint32_t file = require_character_file(rdram, ctx, name, static_cast<uint16_t>(index), character,
                                                     FileLayout::extra_data);
        for (uint32_t n = 0; n < extra_blocks; n++) {
            write(rdram, p, player_record::extra_data[n], file_block(rdram, file, n));
        }
    };
    if (alternative) {
        GuestName name(rdram, ctx, {extra_file_alt_name.address});
        load(name.address());
    } else {
        GuestName name(rdram, ctx, {character_name(rdram, character), extra_file_suffix.address});
        load(name.address());
    }
}

uint32_t open_character_file(uint8_t* rdram, morvex_context* ctx, uint32_t index, int16_t character, bool alternative) {
    if (alternative) {
        GuestName name(rdram, ctx, {data_file_alt_name.address});
        return require_character_file(rdram, ctx, name.address(), static_cast<uint16_t>(index), character,
                                      FileLayout::character_data);
    }
    GuestName name(rdram, ctx, {character_name(rdram, character), data_file_suffix.address});
    return require_character_file(rdram, ctx, name.address(), static_cast<uint16_t>(index), character,
                                  FileLayout::character_data);
}

} // namespace

// load_character_data (player index, character). The game reads the entry
// before the asset table when the file is missing; here a missing or damaged
// file ends the game with a line naming it and the character.
extern "C" void load_character_data(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t index = static_cast<uint16_t>(a0(ctx));
    const int16_t character = static_cast<int16_t>(a1(ctx));
    const uint32_t settings = settings_of(index);
    const uint32_t p = player_record_of(index);
    const uint32_t model = model_of(rdram, object_of(rdram, p));
    const bool alternative = read(rdram, settings, settings_record::alternative_model) != 0;

    const uint32_t file = open_character_file(rdram, ctx, index, character, alternative);
    attach_blocks(rdram, p, file, alternative);
    load_throw_animations(rdram, ctx, p, index, model);
    write(rdram, p, player_record::combat_state, 0);
    settle_combat_states(rdram, ctx, p, model);
    if (read(rdram, settings, settings_record::is_computer) != 0) {
        call_game(rdram, ctx, load_ai_tables, file, index);
    }
    if (read(rdram, settings, settings_record::second_file) != 0) {
        load_extra_data(rdram, ctx, p, index, character, alternative);
    }
}
