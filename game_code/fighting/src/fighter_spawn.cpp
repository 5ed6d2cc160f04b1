// Spawning a fighter before a battle or scene: the asset folder, the model and
// shadow, the numbered asset files, the character data, the five tasks, the
// opening move, hit points, tracking transforms, motion trails, the practice
// HUD and the lights.

#include <cstdio>
#include <cstdlib>

#include "character_files.h"
#include "fighter_records.h"
#include "game_models/functions.h"
#include "game_modes/functions.h"
#include "game_sdk/functions.h"
#include "guest_names.h"
#include "morvex_abi/stop.h"
#include "round_start.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

namespace settings_record = modes::player_settings_record;

constexpr uint32_t object_fighter = 0x80;
constexpr uint32_t not_practising = 0x200000;
// Character 6 gets the lit model suffixes and the func_8002A890 call. player_update's
// unlit_character has the same value and skips func_80037E28 for it.
constexpr int16_t lit_character = 6;
constexpr uint32_t shadow_name_characters = 3;
// next_number adds one to the byte at this offset of a file name, stepping the numbered names in
// place.
constexpr uint32_t numbered_character = 3;  // the digit of a numbered file's name
constexpr uint32_t alternate_character = 6; // where the second model name has '5'
constexpr uint32_t node_bytes = models::transform_node::size;
// The whole spawn position table is copied to the stack; each player takes position_block::size
// bytes at its index.
constexpr uint32_t spawn_positions_bytes = 32;
constexpr uint32_t spawn_headings_bytes = 4;

// Which hitbox description words the trails follow.
constexpr uint32_t trail_0_node = 0x08;
// trail_1_defined is only tested for sign; trail 1 itself follows the node in trail_1_node's word.
constexpr uint32_t trail_1_node = 0x04;
constexpr uint32_t trail_1_defined = 0x1C;
constexpr uint32_t trail_2_nodes[] = {0x14, 0x0C};
constexpr uint32_t trail_3_nodes[] = {0x18, 0x10};
// World matrices of the hitbox record's offset nodes A and B.
constexpr uint32_t offset_a_world = 0x2A8;
constexpr uint32_t offset_b_world = 0x3C0;

// Stops the program with the model name and character, so spawning never goes on with a null
// fighter object.
[[noreturn]] void no_model(uint8_t* rdram, uint32_t name, int16_t character) {
    morvex::stop_with_line(stderr, EXIT_FAILURE, "[ERROR] The fighter model \"%s\" of character %d could not be made\n",
                           guest_text(rdram, name).c_str(), character);
}

// Player 0 gets the first suffix and any other index the second. Character 6 uses its own pair.
uint32_t model_name_suffix(int16_t character, uint32_t index) {
    if (character == lit_character) {
        return index == 0 ? lit_model_suffix_1.address : lit_model_suffix_2.address;
    }
    return index == 0 ? model_suffix_1.address : model_suffix_2.address;
}

// A zero result from create_model_instance_with_properties ends the program through no_model.
uint32_t create_fighter(uint8_t* rdram, morvex_context* ctx, uint32_t index, int16_t character, uint32_t position,
                        uint32_t model_name) {
    const uint32_t object = call_game(rdram, ctx, create_model_instance_with_properties, position, model_name,
                                      character_name(rdram, character), index);
    if (object == 0) {
        no_model(rdram, model_name, character);
    }
    return object;
}

// The fighter object from the model; character 6 gets its lighting model.
uint32_t make_fighter_object(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t index, int16_t character,
                             bool alternative, uint32_t position) {
    uint32_t object = 0;
    // The alternative model's name is fixed, the same for both players and every character.
    if (alternative) {
        GuestName model_name(rdram, ctx, {alt_model_name.address});
        object = create_fighter(rdram, ctx, index, character, position, model_name.address());
    } else {
        GuestName model_name(rdram, ctx, {character_name(rdram, character), model_name_suffix(character, index)});
        object = create_fighter(rdram, ctx, index, character, position, model_name.address());
    }
    write(rdram, p, player_record::object, object);
    set_bits(rdram, object, game_object::flags, object_fighter);
    // The alternative is built as character 0, so only a plain character 6 takes this call.
    if (character == lit_character && !alternative) {
        call_game(rdram, ctx, func_8002A890, p);
    }
    return object;
}

// The alternative shadow has a fixed name. Otherwise the name is the character name shortened to
// three characters, with the player's shadow suffix appended.
void make_shadow(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t index, int16_t character,
                 bool alternative) {
    if (alternative) {
        GuestName name(rdram, ctx, {alt_shadow_name.address});
        call_game(rdram, ctx, create_shadow, object, name.address(), index);
        return;
    }
    const uint32_t suffix = index == 0 ? shadow_suffix_1.address : shadow_suffix_2.address;
    GuestName name(rdram, ctx, {character_name(rdram, character)}, {suffix});
    name.cut(shadow_name_characters);
    name.append(suffix);
    call_game(rdram, ctx, create_shadow, object, name.address(), index);
}

// Reads the data word of asset table entry `entry`. Callers only pass entries that asset_find did
// not report as negative.
uint32_t asset_data(uint8_t* rdram, int32_t entry) {
    return read(rdram, models::asset_table.address + models::asset_entry::size * static_cast<uint32_t>(entry),
                models::asset_entry::data);
}

// asset_find's result is read as signed; a negative entry means the name was not found for this
// player.
int32_t find(uint8_t* rdram, morvex_context* ctx, const GuestName& name, uint32_t index) {
    return static_cast<int32_t>(call_game(rdram, ctx, asset_find, name.address(), index));
}

void next_number(uint8_t* rdram, const GuestName& name) {
    const uint32_t digit = name.address() + numbered_character;
    write_u8(rdram, digit, static_cast<uint8_t>(read_u8(rdram, digit) + 1));
}

// The numbered sprite files, then the numbered model files (a second spelling
// stands in for a missing one). The slots end where the first trail begins:
// files beyond them are not recorded.
void find_numbered_files(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t index) {
    // Each slot is a 4-byte word, so slots_end is the byte offset just past the last asset slot.
    const uint32_t slots_end = player_record::asset_slots.offset + 4 * player_record::asset_slots.count;
    GuestName sprite(rdram, ctx, {sprite_file_name.address});
    // Sprite files fill slots from 0 until a number is missing. The model loop below always starts
    // at slot 3, so with five sprite files, slots 3 and 4 are overwritten by model files.
    for (uint32_t slot = player_record::asset_slots.offset; slot < slots_end; slot += 4) {
        const int32_t entry = find(rdram, ctx, sprite, index);
        if (entry < 0) {
            break;
        }
        write_u32(rdram, p + slot, asset_data(rdram, entry));
        next_number(rdram, sprite);
    }
    GuestName model(rdram, ctx, {model_file_name.address});
    GuestName other(rdram, ctx, {model_file_name.address});
    // The second spelling differs from the first only by a '5' at offset 6.
    write_u8(rdram, other.address() + alternate_character, '5');
    // Each number tries the first spelling, then the second. Both names are stepped together so
    // they keep naming the same number.
    for (uint32_t slot = player_record::asset_slots[3].offset; slot < slots_end; slot += 4) {
        int32_t entry = find(rdram, ctx, model, index);
        if (entry < 0) {
            entry = find(rdram, ctx, other, index);
        }
        if (entry < 0) {
            break;
        }
        write_u32(rdram, p + slot, asset_data(rdram, entry));
        next_number(rdram, model);
        next_number(rdram, other);
    }
}

void add_tasks(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t object) {
    // The animation task is the task the object was created with. The other four come from
    // task_add with callbacks matching restart_tasks in the respawn.
    write(rdram, p, player_record::animation_task, read(rdram, object, game_object::current_task));
    const auto add = [&](Field<uint32_t> task, uint32_t callback) {
        write(rdram, p, task, call_game(rdram, ctx, task_add, object, callback, 1));
    };
    add(player_record::state_task, kernel::address_of::task_end);
    add(player_record::sound_task, address_of::player_play_sounds);
    add(player_record::camera_task, kernel::address_of::task_end);
    add(player_record::tracking_task, address_of::func_8003184C);
    write(rdram, p, player_record::action_table, action_table.address);
}

// The four motion trails between model nodes (and offset nodes) the hitbox
// description names. Trail 1 exists when the description's last node word is
// set, though it follows another node.
void init_trails(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t object, uint32_t index,
                 int16_t character) {
    const uint32_t entry = character_entry_at(character);
    const uint32_t description = read(rdram, entry, character_entry::hitbox_description);
    const uint32_t model = model_of(rdram, object);
    const uint32_t nodes = read(rdram, model, models::model_record::node_transforms);
    // A description word holds a signed node index. node() turns it into the address of that
    // node's world matrix, nodes + node_bytes * index + the world offset.
    const auto node = [&](uint32_t word) {
        return nodes + node_bytes * static_cast<uint32_t>(read_s32(rdram, description + word)) +
               models::transform_node::world.offset;
    };
    const uint32_t trail_word = entry + character_entry::trail_words[index].offset;
    // Reserves 0x18 bytes of guest stack for the six call arguments motion_trail_init takes
    // through CallArguments.
    GuestFrame frame(ctx, 0x18);
    const auto init = [&](FieldArea<0x1458> trail, uint32_t first, uint32_t second) {
        CallArguments(rdram, ctx)
            .u32(p + trail.offset)
            .u32(model)
            .u32(first)
            .u32(second)
            .u32(object + game_object::position.offset)
            .u32(trail_word);
        motion_trail_init(rdram, ctx);
    };
    // Trail 0 runs from the node in word 0x08 to offset node B of the player record.
    init(player_record::trail_0, node(trail_0_node), p + offset_b_world);
    // A negative word 0x1C means no trail 1. has_trail_1 is stored so that drive_trails never
    // drives the uninitialised trail record.
    const bool has_trail_1 = read_s32(rdram, description + trail_1_defined) >= 0;
    if (has_trail_1) {
        init(player_record::trail_1, node(trail_1_node), p + offset_a_world);
    }
    write(rdram, p, player_record::has_trail_1, has_trail_1 ? 1 : 0);
    // Trails 2 and 3 each run between two model nodes taken from the description.
    init(player_record::trail_2, node(trail_2_nodes[0]), node(trail_2_nodes[1]));
    init(player_record::trail_3, node(trail_3_nodes[0]), node(trail_3_nodes[1]));
}

} // namespace

// spawn_player (player index). Both players' settings must be filled first:
// each loads the throw animations against the other's character.
extern "C" void spawn_player(uint8_t* rdram, morvex_context* ctx) {
    // Only the low 16 bits of a0 are the player index.
    const uint32_t index = static_cast<uint16_t>(a0(ctx));
    const uint32_t settings = settings_of(index);
    const uint32_t p = player_record_of(index);
    // The frame holds a 0x18-byte area below the local copies of the spawn positions (32 bytes)
    // and headings (two 16-bit values).
    GuestFrame locals(ctx, 0x18 + spawn_positions_bytes + spawn_headings_bytes);
    const uint32_t positions = locals.local(0x18);
    const uint32_t headings = positions + spawn_positions_bytes;
    // The fighter is created at a pointer into this copy (positions + position_block::size *
    // index), and its heading is read at headings + 2 * index.
    call_game(rdram, ctx, memcpy_morvex, positions, spawn_positions.address, spawn_positions_bytes);
    call_game(rdram, ctx, memcpy_morvex, headings, spawn_headings.address, spawn_headings_bytes);
    // Opened before any asset_find, which looks names up for this player's index.
    call_game(rdram, ctx, open_player_asset_folder, index);

    write(rdram, p, player_record::player_index, static_cast<uint16_t>(index));
    write(rdram, p, player_record::state_flags, 0);
    write(rdram, p, player_record::character, read(rdram, settings, settings_record::character));
    const bool alternative = read(rdram, settings, settings_record::alternative_model) != 0;
    // The alternative model is built as character 0; the record keeps the setting.
    const int16_t character = alternative ? 0 : read(rdram, settings, settings_record::character);

    // The object is stored in the record inside make_fighter_object, before the shadow and tasks
    // use it.
    const uint32_t object = make_fighter_object(rdram, ctx, p, index, character, alternative,
                                                positions + position_block::size * index);
    make_shadow(rdram, ctx, object, index, character, alternative);
    // The same 0xC00 minus heading form as the respawn, but read from the stack copy of
    // spawn_headings.
    write(rdram, object, yaw, static_cast<int16_t>(0xC00 - read_s16(rdram, headings + 2 * index)));
    write(rdram, object, game_object::update, address_of::player_update);
    write(rdram, object, fighter_record, p);

    // The numbered files are recorded before load_character_data and the tasks are added before
    // make_opening_move, the order this spawn keeps.
    find_numbered_files(rdram, ctx, p, index);
    call_game(rdram, ctx, load_character_data, index, character);
    add_tasks(rdram, ctx, p, object);

    reset_arena(rdram);
    // Publishes the object in fighter_side at the player's index.
    write(rdram, models::fighter_side[index], object);
    make_opening_move(rdram, ctx, p, index);

    // Follows combat_state after the opening move, as in the respawn, so playing_state starts
    // equal to it.
    write(rdram, p, player_record::combat_state_rec, combat_state_at(rdram, p, read(rdram, p, player_record::combat_state)));
    // Uses `character`, so the alternative model takes character 0's hitbox description, like the
    // trails below.
    call_game(rdram, ctx, init_player_hitboxes, p,
              read(rdram, character_entry_at(character), character_entry::hitbox_description));
    write(rdram, object, game_object::health, read(rdram, settings, settings_record::start_health));
    call_game(rdram, ctx, init_tracking_transforms, object, index, character);
    if (index == 0) {
        write(rdram, controller_of(0), kernel::controller_record::mirror, 1);
    }
    init_trails(rdram, ctx, p, object, index, character);

    write(rdram, p, player_record::input_ready, 0);
    // In practice mode the practising player gets the HUD. The other gets not_practising in its
    // state flags.
    if (read(rdram, modes::game_request) == practice_request) {
        if (read(rdram, modes::practice_player) == index) {
            call_game(rdram, ctx, practice_init_hud);
        } else {
            set_bits(rdram, p, player_record::state_flags, not_practising);
        }
    }
    // Lights are made last, once the object, model and character data exist.
    call_game(rdram, ctx, create_character_lights, index, character);
}
