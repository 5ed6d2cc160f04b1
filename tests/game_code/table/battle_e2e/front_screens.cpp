#include "front_screens.h"

#include <memory>

#include "game_common/memory.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_modes/functions.h"
#include "game_modes/memory_map.h"
#include "game_test/model_file_builder.h"

namespace quellmar::test {

namespace {

constexpr uint16_t title_mode = 33; // the game's first mode
constexpr uint16_t player_selection_mode = 5;
constexpr uint16_t first_battle_mode = 6;
constexpr uint16_t last_battle_mode = 16;
constexpr int16_t versus_request = 20;

// Raw pad bits and what the image's button tables make of them.
constexpr uint16_t pad_start = 0x1000;
constexpr uint16_t pad_right = 0x0100;
constexpr uint16_t pad_l = 0x0020;
constexpr uint16_t game_l = 0x0200;

constexpr uint16_t entry_fade_finished = 0x1000; // mode flag
constexpr uint16_t flash_grey = 200;              // the white flash's quad colour
constexpr int32_t menu_camera_z = -2200;          // where the flash puts the camera as it builds the menu
constexpr uint32_t frames_between_steps = 40;

// Data of the game's image the front screens read.
constexpr uint32_t menu_title_template = 0x800494EC;
constexpr uint32_t title_element_task = 0x80019A9C;
constexpr uint32_t title_folder_name = 0x80054474;
constexpr uint32_t title_second_folder_name = 0x80054484;
constexpr uint32_t menu_model_name = 0x800548E0;
constexpr uint32_t model_file_type = 8; // tmd
constexpr uint32_t player_selection_runner = 0x8001F7FC;
constexpr uint32_t portrait_1 = 0x80081660; // player 1's portrait element on the selection screen
constexpr uint32_t cheat_opponent_to_computer = 0x800203A8;
constexpr uint16_t cheat_character = 4;

// A model of one triangle, for the screens that show a model.
ModelFile one_triangle_model() {
    FileNode node;
    node.vertices = {{{0, 0, 0}}, {{100, 0, 0}}, {{0, 100, 0}}};
    node.triangles = {{0, 1, 2}};
    ModelFile model;
    model.nodes = {node};
    return model;
}

uint16_t running_mode(uint8_t* rdram) { return read(rdram, kernel::running_mode); }

// The menu has taken its versus item: the player selection comes next.
bool versus_chosen(uint8_t* rdram) {
    return running_mode(rdram) == title_mode && read(rdram, kernel::current_mode) == player_selection_mode &&
           read(rdram, modes::game_request) == versus_request;
}

bool is_computer(uint8_t* rdram, uint32_t side) {
    return read(rdram, modes::player_settings.address + side * modes::player_settings_record::size,
                modes::player_settings_record::is_computer) != 0;
}

// Where the scripted pads are on the way to the battle.
enum class Step { skip_title, open_menu, turn_to_versus, choose_versus, cheat, select, done };

struct Walk {
    Step step = Step::skip_title;
    uint32_t last = 0; // the frame of the last step
};

bool screen_settled(uint8_t* rdram) {
    return (read(rdram, kernel::mode_flags) & entry_fade_finished) != 0 && read(rdram, kernel::quad_grey) != flash_grey;
}

// One press every `frames_between_steps` frames, once the screen is settled.
uint16_t step_press(uint8_t* rdram, Walk& walk, uint32_t frame, uint16_t buttons, Step next) {
    if (!screen_settled(rdram) || frame < walk.last + frames_between_steps) return 0;
    walk.last = frame;
    walk.step = next;
    return buttons;
}

uint16_t pad_0(uint8_t* rdram, Walk& walk, uint32_t frame) {
    switch (walk.step) {
    case Step::skip_title: return step_press(rdram, walk, frame, pad_start, Step::open_menu);
    case Step::open_menu: return step_press(rdram, walk, frame, pad_start, Step::turn_to_versus);
    case Step::turn_to_versus: return step_press(rdram, walk, frame, pad_right, Step::choose_versus);
    case Step::choose_versus:
        // The title element may still wait for its start press: repeat until
        // the menu has taken it.
        if (versus_chosen(rdram)) {
            walk.step = Step::cheat;
            walk.last = frame;
            return 0;
        }
        return step_press(rdram, walk, frame, pad_start, Step::choose_versus);
    default: return 0;
    }
}

} // namespace

void install_front_screens(SyntheticCartridge& cartridge) {
    cartridge.mode(title_mode, modes::address_of::run_intro_mode);
    cartridge.mode(player_selection_mode, player_selection_runner);
    cartridge.ui_template(menu_title_template, title_element_task, 0x1000, "TITLE");
    cartridge.text(title_folder_name, "/TITLE").text(title_second_folder_name, "/SCENE");
    cartridge.text(menu_model_name, "MENU");
    const std::vector<uint8_t> menu = cartridge.file(
        [](morvex::test::Rdram& memory, uint32_t at) { return write_model_file(memory, at, one_triangle_model()).end; });
    cartridge.add_file("TITLE", {"MENU", model_file_type, menu});

    // One cheat, L twice: the other side becomes the computer playing
    // character 4, and the next mode is the player selection.
    const uint32_t sequence = cartridge.reserve(6);
    cartridge.memory().set_u16(sequence, game_l);
    cartridge.memory().set_u16(sequence + 2, game_l);
    cartridge.memory().set_u16(sequence + 4, 0xFFFF);
    const uint32_t entry = modes::cheat_table.address;
    cartridge.memory().set_u32(entry + modes::cheat_entry::sequence.offset, sequence);
    cartridge.memory().set_u32(entry + modes::cheat_entry::action.offset, cheat_opponent_to_computer);
    cartridge.memory().set_u16(entry + modes::cheat_entry::first.offset, cheat_character);
    cartridge.memory().set_u16(entry + modes::cheat_entry::second.offset, player_selection_mode);
}

HeadlessScript front_screens_script() {
    HeadlessScript script;
    script.milestones = {
        {"title-running", [](uint8_t* rdram) { return running_mode(rdram) == title_mode; }},
        {"title-text-scrolls", [](uint8_t* rdram) { return read(rdram, models::background_scroll_y) < 0; }},
        {"start-skips-to-flash", [](uint8_t* rdram) { return read(rdram, kernel::quad_grey) == flash_grey; }},
        {"main-menu-built",
         [](uint8_t* rdram) {
             const uint32_t camera = read(rdram, models::camera_object);
             return camera != 0 && read_s32(rdram, camera + 0x28) == menu_camera_z;
         }},
        {"versus-chosen", versus_chosen},
        {"both-sides-computer", [](uint8_t* rdram) { return is_computer(rdram, 0) && is_computer(rdram, 1); }},
        {"player-selection",
         [](uint8_t* rdram) { return running_mode(rdram) == player_selection_mode && read_u32(rdram, portrait_1) != 0; }},
        {"battle",
         [](uint8_t* rdram) {
             return running_mode(rdram) >= first_battle_mode && running_mode(rdram) <= last_battle_mode;
         }},
    };
    auto walk = std::make_shared<Walk>();
    script.pad = [walk](uint8_t* rdram, int controller, uint32_t frame) -> uint16_t {
        if (controller == 0) {
            const uint16_t buttons = pad_0(rdram, *walk, frame);
            if (buttons != 0) return buttons;
        }
        const uint16_t mode = running_mode(rdram);
        // The cheat on both pads, every other frame so each press is new.
        if (walk->step == Step::cheat) {
            if (mode == player_selection_mode) walk->step = Step::select;
            return frame % 2 == 0 ? pad_l : 0;
        }
        // Both sides confirm their character (and, in versus, the handicap).
        if (mode == player_selection_mode) return screen_settled(rdram) && frame % 30 == 0 ? pad_start : 0;
        return 0;
    };
    script.read_budget = 3000;
    return script;
}

} // namespace quellmar::test
