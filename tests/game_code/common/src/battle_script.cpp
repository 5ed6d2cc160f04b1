#include "game_test/battle_script.h"

#include <memory>

#include "game_test/battle_fighters.h"
#include "game_test/battle_path.h"
#include "game_test/battle_stage.h"
#include "game_test/frame_data.h"
#include "game_test/front_screens.h"
#include "game_test/selection_screen.h"
#include "game_common/memory.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_modes/memory_map.h"

namespace quellmar::test {

namespace {

// Raw pad bits.
constexpr uint16_t pad_start = 0x1000;
constexpr uint16_t pad_right = 0x0100;

constexpr uint16_t entry_fade_finished = 0x1000; // mode flag
constexpr uint16_t flash_grey = 200;              // the white flash's quad colour
constexpr int32_t menu_camera_z = -2200;          // where the flash puts the camera as it builds the menu
constexpr uint32_t frames_between_steps = 40;
constexpr uint32_t computer_suspended = 0x20000;  // a fighter's second state word, until the round flow lets go
constexpr uint32_t portrait_1 = 0x80081660;       // player 1's portrait element on the selection screen

uint16_t running_mode(uint8_t* rdram) { return read(rdram, kernel::running_mode); }

// The menu has taken its versus item: the player selection comes next.
bool versus_chosen(uint8_t* rdram) {
    return running_mode(rdram) == title_mode && read(rdram, kernel::current_mode) == player_selection_mode &&
           read(rdram, modes::game_request) == versus_request;
}

uint32_t settings(uint32_t side) { return modes::player_settings.address + side * modes::player_settings_record::size; }
uint32_t fighter(uint32_t side) { return fighting::player_records.address + side * fighting::player_record::size; }
uint32_t fighter_object(uint8_t* rdram, uint32_t side) { return read(rdram, fighter(side), fighting::player_record::object); }

bool is_computer(uint8_t* rdram, uint32_t side) {
    return read(rdram, settings(side), modes::player_settings_record::is_computer) != 0;
}

int16_t health(uint8_t* rdram, uint32_t side) {
    const uint32_t object = fighter_object(rdram, side);
    return object != 0 ? read(rdram, object, kernel::game_object::health) : 0;
}

int16_t start_health(uint8_t* rdram, uint32_t side) {
    return read(rdram, settings(side), modes::player_settings_record::start_health);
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

void install_battle_walk(SyntheticCartridge& cartridge) {
    install_frame_data(cartridge);
    install_front_screens(cartridge);
    install_player_selection(cartridge);
    install_battle_stage(cartridge);
    install_fighters(cartridge);
}

GameScript battle_script() {
    GameScript script;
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
        {"fighters-spawned", [](uint8_t* rdram) { return fighter_object(rdram, 0) != 0 && fighter_object(rdram, 1) != 0; }},
        {"fighters-released",
         [](uint8_t* rdram) {
             return (read(rdram, fighter(0), fighting::player_record::state_flags2) & computer_suspended) == 0 &&
                    (read(rdram, fighter(1), fighting::player_record::state_flags2) & computer_suspended) == 0;
         }},
        {"hit-landed", [](uint8_t* rdram) { return health(rdram, 0) < start_health(rdram, 0) || health(rdram, 1) < start_health(rdram, 1); }},
        {"knock-out", [](uint8_t* rdram) { return health(rdram, 0) <= 0 || health(rdram, 1) <= 0; }},
        {"round-won",
         [](uint8_t* rdram) {
             return read(rdram, settings(0), modes::player_settings_record::round_wins) > 0 ||
                    read(rdram, settings(1), modes::player_settings_record::round_wins) > 0;
         }},
        // The round reset: both fighters back at full health for the next round.
        {"next-round",
         [](uint8_t* rdram) {
             return health(rdram, 0) == start_health(rdram, 0) && health(rdram, 1) == start_health(rdram, 1);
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
