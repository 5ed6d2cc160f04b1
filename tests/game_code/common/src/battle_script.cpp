#include "game_test/battle_script.h"

#include <memory>

#include "game_common/memory.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_modes/memory_map.h"
#include "game_test/battle_effects.h"
#include "game_test/battle_fighters.h"
#include "game_test/battle_hud.h"
#include "game_test/battle_path.h"
#include "game_test/battle_stage.h"
#include "game_test/frame_data.h"
#include "game_test/front_screens.h"
#include "game_test/selection_screen.h"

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
constexpr uint32_t object_hidden = 0x4;
constexpr int16_t won_marker_frame = 13;
// Frame options: the screen is black or fading, or a spark plays and models
// draw without the depth buffer; the depth buffer is not cleared.
constexpr uint32_t option_fading = 0x10;
constexpr uint32_t option_depth_kept = 0x8;

uint16_t running_mode(uint8_t* rdram) { return read(rdram, kernel::running_mode); }

bool entry_fade_over(uint8_t* rdram) { return (read(rdram, kernel::mode_flags) & entry_fade_finished) != 0; }

bool in_battle(uint8_t* rdram) {
    return running_mode(rdram) >= first_battle_mode && running_mode(rdram) <= last_battle_mode;
}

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

bool screen_settled(uint8_t* rdram) { return entry_fade_over(rdram) && read(rdram, kernel::quad_grey) != flash_grey; }

bool menu_built(uint8_t* rdram) {
    const uint32_t camera = read(rdram, models::camera_object);
    return camera != 0 && read_s32(rdram, camera + 0x28) == menu_camera_z;
}

bool fighters_released(uint8_t* rdram) {
    return (read(rdram, fighter(0), fighting::player_record::state_flags2) & computer_suspended) == 0 &&
           (read(rdram, fighter(1), fighting::player_record::state_flags2) & computer_suspended) == 0;
}

// A live hit spark that has been drawn once.
bool spark_shown(uint8_t* rdram) {
    const uint32_t spark_template = read(rdram, fighting::hit_spark_model);
    for (uint32_t object = read(rdram, kernel::object_list); object != 0;
         object = read(rdram, object, kernel::game_object::next)) {
        const uint32_t model = read(rdram, object, kernel::game_object::model);
        if (spark_template != 0 && model != 0 &&
            read(rdram, model, models::model_record::model_template_ptr) == spark_template &&
            read(rdram, object, kernel::game_object::timer) > 0) {
            return true;
        }
    }
    return false;
}

// The winner's message is on screen: made, out of its hidden wait, drawn once.
bool winner_announced(uint8_t* rdram) {
    const uint32_t message = read(rdram, modes::round_messages[0]);
    return message != 0 && (read(rdram, message, kernel::game_object::flags) & object_hidden) == 0 &&
           read(rdram, message, kernel::game_object::timer) > 0;
}

int16_t round_wins(uint8_t* rdram, uint32_t side) {
    return read(rdram, settings(side), modes::player_settings_record::round_wins);
}

// Half-way through the fade from black that opens the battle.
bool battle_fading_in(uint8_t* rdram) {
    const uint32_t level = read(rdram, kernel::fade_level);
    return in_battle(rdram) && (read(rdram, kernel::frame_options) & option_fading) != 0 && level >= 96 &&
           level <= 160;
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
    install_battle_hud(cartridge);
    install_fighters(cartridge);
    install_battle_effects(cartridge);
}

GameScript battle_script() {
    GameScript script;
    script.milestones = {
        {"title-running", [](uint8_t* rdram) { return running_mode(rdram) == title_mode; }},
        {"title-text-scrolls", [](uint8_t* rdram) { return read(rdram, models::background_scroll_y) < 0; }},
        {"title-shown", screen_settled},
        {"start-skips-to-flash", [](uint8_t* rdram) { return read(rdram, kernel::quad_grey) == flash_grey; }},
        // The flash rises 32 levels a frame and builds the menu at 223.
        {"white-flash",
         [](uint8_t* rdram) {
             const uint32_t level = read(rdram, kernel::fade_level);
             return read(rdram, kernel::quad_grey) == flash_grey && level >= 160 && level < 223;
         }},
        {"main-menu-built", menu_built},
        {"main-menu-shown", [](uint8_t* rdram) { return menu_built(rdram) && read(rdram, kernel::quad_grey) == 0; }},
        {"versus-chosen", versus_chosen},
        {"both-sides-computer", [](uint8_t* rdram) { return is_computer(rdram, 0) && is_computer(rdram, 1); }},
        {"player-selection",
         [](uint8_t* rdram) { return running_mode(rdram) == player_selection_mode && read_u32(rdram, portrait_1) != 0; }},
        {"player-selection-shown", entry_fade_over},
        {"battle", in_battle},
        {"fighters-spawned", [](uint8_t* rdram) { return fighter_object(rdram, 0) != 0 && fighter_object(rdram, 1) != 0; }},
        {"battle-fading-in", battle_fading_in},
        {"fighters-released", fighters_released},
        {"battle-shown", entry_fade_over},
        {"hit-landed", [](uint8_t* rdram) { return health(rdram, 0) < start_health(rdram, 0) || health(rdram, 1) < start_health(rdram, 1); }},
        {"spark-shown", spark_shown},
        // The punch raises its hand across its trail's window.
        {"trail-shown", [](uint8_t* rdram) { return drawn_trail_segments(rdram, 0).size() >= 3 || drawn_trail_segments(rdram, 1).size() >= 3; }},
        // The recoil from a hit moves the fighter while it stands: dust,
        // shown once a frame has been drawn with the depth buffer cleared
        // (while a spark plays, models draw without it and it is kept).
        {"dust-shown", [cleared = std::make_shared<uint32_t>(0)](uint8_t* rdram) {
             const bool depth = (read(rdram, kernel::frame_options) & (option_fading | option_depth_kept)) == 0;
             *cleared = depth ? *cleared + 1 : 0;
             return *cleared >= 2 && !drawn_dust(rdram).empty();
         }},
        {"knock-out", [](uint8_t* rdram) { return health(rdram, 0) <= 0 || health(rdram, 1) <= 0; }},
        {"round-won", [](uint8_t* rdram) { return round_wins(rdram, 0) > 0 || round_wins(rdram, 1) > 0; }},
        {"winner-announced", winner_announced},
        // The round reset: both fighters back at full health for the next round.
        {"next-round",
         [](uint8_t* rdram) {
             return health(rdram, 0) == start_health(rdram, 0) && health(rdram, 1) == start_health(rdram, 1);
         }},
        // A 2D element shows a frame change from its next update on: the
        // winner's marker has shown its won round for a whole frame.
        {"next-round-shown", [marked = std::make_shared<uint32_t>(0)](uint8_t* rdram) {
             const uint32_t side = read(rdram, modes::round_winner);
             const uint32_t marker = read(rdram, side == 0 ? kernel::hud_markers_1[0] : kernel::hud_markers_2[0]);
             const bool won = marker != 0 && read(rdram, marker, kernel::game_object::timer) == won_marker_frame;
             *marked = won ? *marked + 1 : 0;
             return *marked >= 2;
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
