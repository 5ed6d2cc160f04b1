// The player selection screen (mode 5): the grid's portraits with their
// starting cursors, the heading labels of the kind of game, the labels, the
// VS element and the timer; the computer's portraits start their roulette.

#include "layers.h"
#include "menu_screens.h"
#include "selection_layout.h"
#include "selection_records.h"

using namespace quellmar;
using namespace quellmar::modes;
namespace layout = quellmar::modes::selection_layout;

namespace {

// The two folders opened for every kind of game, each under selection_tag, before open_request
// opens the folder for the kind of game.
constexpr uint32_t shared_folders[] = {0x80054A70, 0x80054A84};
constexpr uint32_t one_player_left_folder = 0x80054A94;
constexpr uint32_t one_player_right_folder = 0x80054AA4;
constexpr uint32_t two_player_folder = 0x80054AB4;
constexpr uint32_t practice_folder = 0x80054AC8;
// Set after the shared folders are open and before open_request runs, so the flag is already on
// when the folder for the kind of game is opened.
constexpr uint16_t mode_assets_kept = 0x0800;
constexpr int32_t heading_frame_sum = 167;
// Indexed by the trainee side: side 0 uses 41 and side 1 uses 45.
constexpr int32_t practice_frame_sums[] = {41, 45};
// Each portrait's first wait; start_roulette overwrites it with 0 on a computer portrait.
constexpr int16_t portrait_wait = 20;
constexpr int32_t timer_seconds = 60;
// Both bits are set together on the versus element's flags, so it starts with them on.
constexpr uint32_t versus_hidden = 0x4 | 0x4000000;
// Treated like versus and demo in open_request: two headings and the two-player folder.
constexpr int16_t request_challenger = 50;
constexpr Layer background{selection_picture.address, 0, 8, 0, 0, 1, selection_tag};

// Turns the position and template indices into addresses through the layout tables. It makes an
// element tagged selection_tag; callers treat a returned 0 as failure.
uint32_t create(uint8_t* rdram, morvex_context* ctx, uint32_t position, uint32_t element_template) {
    return call_game(rdram, ctx, create_ui_element, layout::position_at(position),
                     layout::template_at(element_template), selection_tag);
}

// The slot the side's cursor starts on: a locked character's place goes to
// an ordinary one.
int32_t starting_slot(uint8_t* rdram, uint32_t side) {
    // For example, if hidden_character_1 is held but not yet shown, the cursor starts on
    // slot_of(4). The two checks are independent.
    int32_t character = character_of(rdram, side);
    if (character == hidden_character_1 && !character_shown(rdram, hidden_character_1)) {
        character = 4;
    }
    if (character == hidden_character_9 && !character_shown(rdram, hidden_character_9)) {
        character = 0;
    }
    return slot_of(character);
}

// When the label cannot be made, the heading is silently left out; the side and frame sum are
// written only into a label that exists.
void heading(uint8_t* rdram, morvex_context* ctx, uint32_t side, uint32_t element_template, uint32_t position,
             int32_t frame_sum) {
    const uint32_t label = create(rdram, ctx, position, element_template);
    if (label != 0) {
        write(rdram, label, player_label::player, static_cast<int32_t>(side));
        write(rdram, label, player_label::frame_sum, frame_sum);
    }
}

// The heading labels of the kind of game, and its folder.
void open_request(uint8_t* rdram, morvex_context* ctx) {
    // Only the default case leaves this at 0, and it returns before any heading or folder, so an
    // unknown request opens nothing.
    uint32_t folder = 0;
    switch (read(rdram, game_request)) {
    case request_one_player:
        heading(rdram, ctx, 0, layout::heading_template, layout::heading_position, heading_frame_sum);
        folder = one_player_left_folder;
        break;
    case request_one_player_right:
        heading(rdram, ctx, 1, layout::heading_template + 1, layout::heading_position + 1, heading_frame_sum);
        folder = one_player_right_folder;
        break;
    case request_versus:
    case request_demo:
    case request_challenger:
        for (uint32_t side = 0; side < side_count; side++) {
            heading(rdram, ctx, side, layout::heading_template + side, layout::heading_position + side,
                    heading_frame_sum);
        }
        folder = two_player_folder;
        break;
    case request_practice: {
        // The mask keeps the index at 0 or 1 for practice_frame_sums and the position offset. For
        // example, practice_player 3 gives side 1, frame sum 45 and practice_label_position + 1.
        const uint32_t trainee = read(rdram, practice_player) & 1;
        heading(rdram, ctx, trainee, layout::practice_label_template, layout::practice_label_position + trainee,
                practice_frame_sums[trainee]);
        folder = practice_folder;
        break;
    }
    default: return;
    }
    call_game(rdram, ctx, asset_open_folder, folder, selection_tag);
}

// The computer's portrait runs the roulette from now on.
void start_roulette(uint8_t* rdram, morvex_context* ctx, uint32_t side, bool with_target) {
    // Called only after the runner has made the portraits and linked them.
    const uint32_t element = portrait_of(rdram, side);
    then(rdram, element, address_of::plyrsel_portrait_update_2);
    // A wait of 0 replaces the portrait_wait written by the runner, so the roulette starts without
    // that delay.
    wait(rdram, element, 0);
    run_afresh(rdram, element);
    // Demo sets the target here. The one-player path passes false and writes the target itself,
    // only when the ladder continues.
    if (with_target) {
        write(rdram, element, portrait::target, static_cast<int32_t>(call_game(rdram, ctx, func_8001E188, side)));
    }
}

// A ladder that continues keeps the human's character: that side counts as
// confirmed from the start.
void continue_ladder(uint8_t* rdram, uint32_t human) {
    const uint32_t element = portrait_of(rdram, human);
    // The versus element is read from the portrait's link, so this must run after the runner's
    // setup loop has written it.
    const uint32_t versus = read(rdram, element, portrait::versus);
    finish(rdram, element);
    flash_label(rdram, element);
    write(rdram, versus, versus_element::state, 1);
    // The human's current character goes into that side's slot of the versus element, next to
    // state 1.
    write(rdram, versus, versus_element::characters[human], static_cast<int32_t>(character_of(rdram, human)));
}

} // namespace

extern "C" void run_player_selection_mode(uint8_t* rdram, morvex_context* ctx) {
    // The starting slots are worked out before any folder is opened or element is made.
    int32_t slots[side_count];
    for (uint32_t side = 0; side < side_count; side++) {
        slots[side] = starting_slot(rdram, side);
    }
    set_display_flags(rdram, display_screen);
    set_mode_flags(rdram, mode_start_checks_off);
    sticks_off(rdram);
    // Both shared folders use selection_tag, so the final per-tag unload releases them together
    // with the request's folder.
    for (const uint32_t folder : shared_folders) {
        call_game(rdram, ctx, asset_open_folder, folder, selection_tag);
    }
    set_mode_flags(rdram, mode_assets_kept);
    // The headings are made before the background layer and the portraits.
    open_request(rdram, ctx);
    create_layer(rdram, ctx, background);

    uint32_t portraits[side_count];
    for (uint32_t side = 0; side < side_count; side++) {
        portraits[side] = create(rdram, ctx, layout::portrait_position + side, layout::portrait_template + side);
        // The address is stored globally before the failure check below, so a 0 can be stored here
        // too.
        write(rdram, selection_portraits[side], portraits[side]);
    }
    uint32_t labels[side_count];
    for (uint32_t side = 0; side < side_count; side++) {
        labels[side] = create(rdram, ctx, layout::label_position + side, layout::label_template + side);
    }
    const uint32_t versus = create(rdram, ctx, layout::versus_position, layout::versus_template);
    const uint32_t tens = create(rdram, ctx, layout::tens_position, layout::tens_template);
    const uint32_t timer = create(rdram, ctx, layout::timer_position, layout::timer_template);
    // Any one of the seven elements failing is enough to abandon the screen.
    if (portraits[0] == 0 || portraits[1] == 0 || labels[0] == 0 || labels[1] == 0 || versus == 0 || tens == 0 ||
        timer == 0) {
        // The pools ran out: the screen cannot be used, so the game returns
        // to the main menu instead of waiting for choices that cannot come.
        next_mode(rdram, main_menu_mode);
        set_mode_flags(rdram, mode_leave);
        // The main loop runs once with mode_leave set, and then the screen's assets are released
        // by tag, the same as on a normal exit.
        call_game(rdram, ctx, game_main_loop);
        call_game(rdram, ctx, func_8002630C, selection_tag);
        return;
    }
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, portraits[side], portrait::player, static_cast<int16_t>(side));
        // The portrait's frame is the starting slot worked out before any element existed.
        set_frame(rdram, portraits[side], slots[side]);
        wait(rdram, portraits[side], portrait_wait);
        write(rdram, portraits[side], portrait::label, labels[side]);
        // Each portrait links to its own label and to the shared versus element; continue_ladder
        // relies on the versus link.
        write(rdram, portraits[side], portrait::versus, versus);
        write(rdram, labels[side], player_label::player, static_cast<int32_t>(side));
    }
    set_bits(rdram, versus, game_object::flags, versus_hidden);
    // Starts at -1.
    write(rdram, versus, versus_element::first, -1);
    write(rdram, timer, selection_timer::seconds, timer_seconds);
    // The timer is linked to the versus element and to the tens digit; the timer starts from 60.
    write(rdram, timer, selection_timer::versus, versus);
    write(rdram, timer, selection_timer::tens_digit, tens);

    const int16_t request = read(rdram, game_request);
    // In a demo, both portraits roulette and both get a target.
    if (request == request_demo) {
        for (uint32_t side = 0; side < side_count; side++) {
            start_roulette(rdram, ctx, side, true);
        }
    } else if (one_player_request(rdram)) {
        // For request_one_player the computer is side 1. Any other one-player request makes side 0
        // the computer.
        const uint32_t computer = request == request_one_player ? 1 : 0;
        // Reads the human side's round wins. For example, with the computer on side 1,
        // settings_of(0) is checked, and a nonzero value means the ladder continues.
        const bool ladder_continues = read(rdram, settings_of(1 - computer), settings_record::round_wins) != 0;
        // The computer's roulette starts in every one-player game; its target is written only when
        // the ladder continues.
        start_roulette(rdram, ctx, computer, false);
        if (ladder_continues) {
            continue_ladder(rdram, 1 - computer);
            write(rdram, portraits[computer], portrait::target,
                  static_cast<int32_t>(call_game(rdram, ctx, func_8001E188, computer)));
        }
    }
    call_game(rdram, ctx, game_main_loop);
    // Releases everything opened under selection_tag once the main loop returns.
    call_game(rdram, ctx, func_8002630C, selection_tag);
}
