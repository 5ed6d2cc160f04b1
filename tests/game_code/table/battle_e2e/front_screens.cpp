#include "front_screens.h"

#include "game_common/memory.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_modes/functions.h"

namespace quellmar::test {

namespace {

constexpr uint16_t title_mode = 33; // the game's first mode
constexpr uint16_t player_selection_mode = 5;
constexpr uint16_t first_battle_mode = 6;
constexpr uint16_t pad_start = 0x1000;
constexpr uint16_t entry_fade_finished = 0x1000; // mode flag
constexpr uint16_t flash_grey = 200;    // the white flash's quad colour
constexpr int32_t menu_camera_z = -2200; // where the flash puts the camera as it builds the menu

// Data of the game's image the front screens read.
constexpr uint32_t menu_title_template = 0x800494EC;
constexpr uint32_t title_element_task = 0x80019A9C;

uint16_t running_mode(uint8_t* rdram) { return read(rdram, kernel::running_mode); }

bool in_front_screens(uint8_t* rdram) {
    const uint16_t mode = running_mode(rdram);
    return mode == title_mode || mode == 0 || mode == player_selection_mode;
}

} // namespace

void install_front_screens(SyntheticCartridge& cartridge) {
    cartridge.mode(title_mode, modes::address_of::run_intro_mode);
    cartridge.ui_template(menu_title_template, title_element_task, 0x1000, "TITLE");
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
        {"player-selection", [](uint8_t* rdram) { return running_mode(rdram) == player_selection_mode; }},
        {"battle", [](uint8_t* rdram) { return running_mode(rdram) >= first_battle_mode && running_mode(rdram) < 17; }},
    };
    // START for one frame in every twenty while a front screen runs, once its
    // entry fade is over and while no flash is on screen.
    script.pad = [](uint8_t* rdram, int controller, uint32_t frame) -> uint16_t {
        const bool entry_fade_over = (read(rdram, kernel::mode_flags) & entry_fade_finished) != 0;
        const bool flashing = read(rdram, kernel::quad_grey) == flash_grey;
        return controller == 0 && in_front_screens(rdram) && entry_fade_over && !flashing && frame % 20 == 10 ? pad_start
                                                                                                          : 0;
    };
    script.read_budget = 3000;
    return script;
}

} // namespace quellmar::test
