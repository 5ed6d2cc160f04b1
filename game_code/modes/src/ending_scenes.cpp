// The two-part ending (modes 34 and 35) of the stage owner's opponent o: the
// ending folders by o's character, both fighters on the stage, the scene's
// workers, and in the second part the human's text over a shaking camera.

#include <algorithm>

#include "battle_setup.h"
#include "guest_text.h"
#include "layers.h"
#include "mode_records.h"
#include "scene_setup.h"
#include "scene_workers.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

// The two characters whose endings bring their own folder, worker and model.
constexpr int16_t character_2 = 2;
constexpr int16_t character_9 = 9;
// With 5 left out, characters 0 to 10 give exactly ten folder names, which matches the ten packed
// names in each folder table.
constexpr int16_t missing_character = 5; // never offered: no ending folder
constexpr int16_t last_character = 10;
// Each name takes 16 bytes, so the name for slot n starts at the table address plus 16 times n.
constexpr uint32_t folder_name_bytes = 16;
constexpr uint16_t second_part_mode = 35;
// Move numbers given to player_apply_move: in mode 34, the first goes to the stage owner u and the
// second to the opponent o. The next line gives the same pair for mode 35.
constexpr uint32_t owner_move_34 = 365, other_move_34 = 366;
constexpr uint32_t owner_move_35 = 252, other_move_35 = 367;
// Alpha for the named model in mode 35. The extra model of characters 2 and 9 is written fully
// opaque instead.
constexpr uint8_t model_alpha = 80;
constexpr uint8_t opaque = 255;
constexpr int16_t extra_model_yaw = -1179;
// Passed to func_800096D0. Only layout 0 makes it shift a character 2 or 9 opponent and turn the
// owner toward the camera.
constexpr uint32_t facing_layout = 0, shaking_layout = 1;
// Top of the scroll layer and the frames per line written into the func_8001A4FC worker in
// func_80009CE0.
constexpr int16_t text_top = 250;
constexpr int32_t text_frames_per_line = 5;

// Strings of the game's data.
constexpr uint32_t first_part_folders = 0x80054218;  // ten packed 16-byte names
// If the copied first-part folder name matches this string, the shared folder is not opened.
constexpr uint32_t plain_ending_folder = 0x800542B8;
constexpr uint32_t shared_ending_folder = 0x800542C8;
constexpr uint32_t character_2_folder = 0x800542D8;
constexpr uint32_t character_9_folder = 0x800542E8;
constexpr uint32_t first_part_battle_folder = 0x800542F8;
constexpr uint32_t second_part_folders = 0x80054328;
constexpr uint32_t character_2_second_folder = 0x800543C8;
constexpr uint32_t other_second_folder = 0x800543D8;
constexpr uint32_t model_folder = 0x800543E8;
constexpr uint32_t model_name = 0x800543F4;
// Indexed by o: o = 0 takes the first name and o = 1 the second.
constexpr uint32_t extra_model_names[] = {0x8005440C, 0x80054400}; // by o
constexpr uint32_t text_folder = 0x80054308;
// Joined as start, name, middle, name, end to form the text folder path of the human's character.
constexpr uint32_t text_path_start = 0x80054318;
constexpr uint32_t text_path_middle = 0x8005431C;
constexpr uint32_t text_path_end = 0x80054320;
constexpr uint32_t text_image_suffix = 0x80054324;

// Only these two open their own folder and get the func_8001A98C worker in mode 34, and get the
// extra model in mode 35.
bool has_own_ending(int16_t character) {
    return character == character_2 || character == character_9;
}

// The ending folder of `character` among ten names that skip character 5; 0
// for character 5 and for numbers beyond the table.
uint32_t ending_folder(uint32_t names, int16_t character) {
    if (character < 0 || character == missing_character || character > last_character) {
        return 0;
    }
    // Characters above 5 move down one slot. For example, 4 gives slot 4 (names + 64), 6 gives
    // slot 5 (names + 80) and 10 gives slot 9 (names + 144), the tenth name.
    const int32_t slot = character < missing_character ? character : character - 1;
    return names + folder_name_bytes * static_cast<uint32_t>(slot);
}

// The longest of the zero-terminated names a buffer may receive.
uint32_t longest(uint8_t* rdram, std::initializer_list<uint32_t> names) {
    uint32_t most = 0;
    for (uint32_t name : names) {
        // An address of 0 counts as length 0, so the buffer is sized only by real names. If every
        // address is 0, the result is 0.
        most = std::max(most, name != 0 ? guest_length(rdram, name) : 0u);
    }
    return most;
}

// Copies the ending folder of o's character into the buffer and opens it. The
// game copies nothing for character 5 or beyond 10 and still opens the
// buffer, whose empty path would load the whole root folder; that open is
// skipped and the buffer stays empty.
void open_ending_folder(uint8_t* rdram, morvex_context* ctx, GuestText& buffer, uint32_t folder) {
    if (folder == 0) {
        return;
    }
    buffer.assemble({folder});
    call_game(rdram, ctx, asset_open_folder, buffer.address(), ending_tag);
}

void clear_alternative_models(uint8_t* rdram) {
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, settings_of(side), settings_record::alternative_model, 0);
    }
}

} // namespace

extern "C" void run_34_mode(uint8_t* rdram, morvex_context* ctx) {
    // The stage owner u is read from side 1's settings, and the opponent o is the other side. 1u -
    // u only gives a side when u is 0 or 1.
    const uint32_t u = read(rdram, settings_of(1), settings_record::stage_owner);
    const uint32_t o = 1u - u;
    const int16_t character = character_of(rdram, o);
    // Cleared on both sides before func_800096D0 spawns the fighters.
    clear_alternative_models(rdram);
    write(rdram, round_end_flag, 1);
    write(rdram, round_result_ready, 1);

    const uint32_t folder = ending_folder(first_part_folders, character);
    {
        // The buffer exists only inside this block, long enough to be opened and then compared.
        GuestText buffer(rdram, ctx, longest(rdram, {folder}));
        open_ending_folder(rdram, ctx, buffer, folder);
        const bool plain = call_game(rdram, ctx, str_compare, buffer.address(), plain_ending_folder) == 0;
        // Characters 2 and 9 never get the shared folder. Any other character gets it unless its
        // name equals the plain folder name, which includes character 5, whose buffer stays empty.
        if (!plain && !has_own_ending(character)) {
            call_game(rdram, ctx, asset_open_folder, shared_ending_folder, ending_tag);
        }
    }
    if (has_own_ending(character)) {
        call_game(rdram, ctx, asset_open_folder, character == character_2 ? character_2_folder : character_9_folder,
                  ending_tag);
        call_game(rdram, ctx, create_worker, address_of::func_8001A98C, worker_priority);
    }

    // Spawns and places both fighters and sets up the stage, so the moves below act on fighters
    // that exist.
    call_game(rdram, ctx, func_800096D0, facing_layout);
    call_game(rdram, ctx, asset_open_folder, first_part_battle_folder, battle_tag);
    call_game(rdram, ctx, player_apply_move, player_of(u), owner_move_34, 1);
    call_game(rdram, ctx, player_apply_move, player_of(o), other_move_34, 1);
    call_game(rdram, ctx, create_worker, address_of::func_8001A7DC, worker_priority);

    // Returns when the mode is left. Both tags used by the opens above are then passed to
    // func_8002630C.
    call_game(rdram, ctx, game_main_loop);
    call_game(rdram, ctx, func_8002630C, ending_tag);
    call_game(rdram, ctx, func_8002630C, battle_tag);
    next_mode(rdram, second_part_mode);
}

// func_80009CE0: the human's ending text, scrolled one line every fifth frame
// by its worker, over the circling camera shake.
extern "C" void func_80009CE0(uint8_t* rdram, morvex_context* ctx) {
    // The human is the side whose is_computer is 0, worked out from side 1 alone. If side 1 is the
    // computer (1), the human is 0; if side 1 is not (0), the human is 1.
    const uint32_t human = 1u - read(rdram, settings_of(1), settings_record::is_computer);
    const uint32_t name = character_name(rdram, read(rdram, player_of(human), player_record::character));

    call_game(rdram, ctx, asset_open_folder, text_folder, ending_tag);
    {
        // The character name is joined in twice. joined_length sizes the buffer for all five
        // pieces.
        const auto pieces = {text_path_start, name, text_path_middle, name, text_path_end};
        GuestText path(rdram, ctx, joined_length(rdram, pieces));
        path.assemble(pieces);
        call_game(rdram, ctx, asset_open_folder, path.address(), ending_tag);
    }
    {
        GuestText image(rdram, ctx, joined_length(rdram, {name, text_image_suffix}));
        image.assemble({name, text_image_suffix});
        set_scroll_layer(rdram,
                         create_layer(rdram, ctx, {image.address(), 0, text_top, 0, 0, layer_foreground, ending_tag}));
    }
    // create_worker may return 0, so the worker's fields are written only when a worker was made.
    const uint32_t worker = call_game(rdram, ctx, create_worker, address_of::func_8001A4FC, worker_priority);
    if (worker != 0) {
        write(rdram, worker, scroll_frames_per_line, text_frames_per_line);
        write(rdram, worker, second_model, 0u);
        write(rdram, worker, first_model, 0u);
    }
    write(rdram, kernel::partial_clear, 0);
    set_mode_flags(rdram, mode_start_checks_off);
    // The shake is given the camera object and the human's side.
    call_game(rdram, ctx, camera_cutscene_shake_start, read(rdram, models::camera_object), human);
}

extern "C" void run_35_mode(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t u = read(rdram, settings_of(1), settings_record::stage_owner);
    const uint32_t o = 1u - u;
    const int16_t character = character_of(rdram, o);
    write(rdram, round_end_flag, 1);
    write(rdram, round_result_ready, 1);
    clear_alternative_models(rdram);

    const uint32_t folder = ending_folder(second_part_folders, character);
    // Only character 2 has its own second folder; every other character, 9 included, opens the
    // common one.
    const uint32_t second = character == character_2 ? character_2_second_folder : other_second_folder;
    {
        // One buffer holds the first name and then the second, so it is sized for the longer of
        // the two.
        GuestText buffer(rdram, ctx, longest(rdram, {folder, second}));
        open_ending_folder(rdram, ctx, buffer, folder);
        buffer.assemble({second});
        call_game(rdram, ctx, asset_open_folder, buffer.address(), ending_tag);
    }

    // With layout 1, func_800096D0 applies no shift, and the owner faces away from the camera.
    call_game(rdram, ctx, func_800096D0, shaking_layout);
    call_game(rdram, ctx, player_apply_move, player_of(u), owner_move_35, 1);
    call_game(rdram, ctx, player_apply_move, player_of(o), other_move_35, 1);
    // The owner u's fighter gets object_hidden, so of the two fighters only the opponent is left
    // without it.
    set_bits(rdram, fighter_object(rdram, u), game_object::flags, object_hidden);
    call_game(rdram, ctx, func_80009CE0);

    call_game(rdram, ctx, asset_open_folder, model_folder, ending_tag);
    // Uses func_80008D64 as its update. A result of 0 skips the alpha write.
    const uint32_t model = create_named_model(rdram, ctx, ending_model_position.address, address_of::func_80008D64,
                                              model_name, ending_tag);
    if (model != 0) {
        write(rdram, model, game_object::alpha, model_alpha);
    }
    if (has_own_ending(character)) {
        // The extra model has no update function, and its name depends on o rather than on the
        // character.
        const uint32_t extra = create_named_model(rdram, ctx, ending_model_position.address, 0,
                                                  extra_model_names[o != 0 ? 1 : 0], ending_tag);
        if (extra != 0) {
            set_bits(rdram, extra, game_object::flags, object_unlit);
            write(rdram, extra, game_object::angles[1], extra_model_yaw);
            write(rdram, extra, game_object::alpha, opaque);
        }
    }
    call_game(rdram, ctx, game_main_loop);
    call_game(rdram, ctx, func_800263A8);
}
