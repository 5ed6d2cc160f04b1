#include "game_test/front_screens.h"

#include "game_kernel/memory_map.h"
#include "game_modes/functions.h"
#include "game_modes/memory_map.h"
#include "game_test/battle_path.h"

namespace quellmar::test {

namespace {

// Data of the game's image the front screens read.
constexpr uint32_t menu_title_template = 0x800494EC;
constexpr uint32_t title_element_task = 0x80019A9C;
constexpr uint32_t title_folder_name = 0x80054474;
constexpr uint32_t title_second_folder_name = 0x80054484;
constexpr uint32_t menu_model_name = 0x800548E0;
constexpr uint32_t title_text_name = 0x80054498;
constexpr uint32_t menu_background_name = 0x80054458;
constexpr uint32_t menu_title_position = 0x80049500;
constexpr uint16_t title_blink_frames[2] = {83, 84};
constexpr uint32_t cheat_opponent_to_computer = 0x800203A8;
constexpr uint16_t cheat_character = 4;

} // namespace

void install_front_screens(SyntheticCartridge& cartridge) {
    cartridge.mode(title_mode, modes::address_of::run_intro_mode);
    cartridge.ui_template(menu_title_template, title_element_task, 0x1000, "TITLE");
    cartridge.text(title_folder_name, "/TITLE").text(title_second_folder_name, "/SCENE");
    cartridge.text(menu_model_name, "MENU");
    cartridge.add_file("TITLE", {"MENU", file_type::tmd, cartridge.model_file(one_triangle_model())});
    cartridge.mode_colours(title_mode, {title_clear_colour[0], title_clear_colour[1], title_clear_colour[2]}, {0, 0, 0});
    // The title's text, which scrolls up from below the screen, and the menu's
    // background, both whole screens wide.
    cartridge.text(title_text_name, "TXT").text(menu_background_name, "MNU");
    cartridge.add_file("TITLE",
                       {"TXT.BG", file_type::picture, picture_file(plain_picture(320, 64, rgba5551(240, 240, 200)))});
    cartridge.add_file("TITLE",
                       {"MNU.BG", file_type::picture, picture_file(plain_picture(320, 240, menu_background_colour))});
    // The title element blinks between two frames that add up to 167: both
    // show the same block.
    BlockSprite title = block_sprite("TITLEPIC", {{menu_title_width, menu_title_height, menu_title_colour}});
    title.sprite.frames.assign(title_blink_frames[1] + 1, title.sprite.frames[0]);
    cartridge.memory().set_u16(menu_title_template, title_blink_frames[0]);
    cartridge.add_file("TITLE", {"TITLEPIC", file_type::picture, picture_file(title.picture)});
    cartridge.add_file("TITLE", {"TITLE", file_type::sprite, sprite_file(title.sprite)});
    cartridge.memory().set_u32(menu_title_position, static_cast<uint32_t>(menu_title_place[0]));
    cartridge.memory().set_u32(menu_title_position + 4, static_cast<uint32_t>(menu_title_place[1]));

    // One cheat, L twice: the other side becomes the computer playing
    // character 4, and the next mode is the player selection.
    const uint32_t sequence = cartridge.reserve(6);
    cartridge.memory().set_u16(sequence, game_l);
    cartridge.memory().set_u16(sequence + 2, game_l);
    cartridge.memory().set_u16(sequence + 4, 0xFFFF);
    const uint32_t entry = modes::cheat_table.address;
    cartridge.memory().set_u32(entry + modes::cheat_entry::sequence.offset, sequence);
    cartridge.memory().set_u32(entry + modes::cheat_entry::action.offset, cartridge.names(cheat_opponent_to_computer));
    cartridge.memory().set_u16(entry + modes::cheat_entry::first.offset, cheat_character);
    cartridge.memory().set_u16(entry + modes::cheat_entry::second.offset, player_selection_mode);
}

} // namespace quellmar::test
