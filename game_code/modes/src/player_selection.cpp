// The player selection's portraits: the human cursor, the computer's
// roulette towards its target, the confirm step, the ladder's next opponent,
// the timer that forces the choice, and the VS element that ends the screen.

#include "selection_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

// Confirm sound 4 for side 0 and 5 for side 1, used unless panning is disabled.
constexpr uint32_t sound_confirm_first = 4; // + the side
constexpr uint32_t sound_cursor_first = 6;  // + the side
constexpr int32_t roulette_frames = 15;
// Example: current 2, target 10 is a distance of 8, so the roulette counts down 1, 0 and wraps to
// the last character.
constexpr int32_t roulette_far = 6; // farther than this the roulette runs the other way round
constexpr int32_t practice_idle_repeat = 60;
constexpr int16_t timer_wait = 60;
// Each side's ladder record holds one byte per character, side 1's starting 11 bytes after side
// 0's.
constexpr int32_t ladder_bytes = 11;
constexpr uint32_t portraits_marked = 0x4000000;
constexpr int16_t marked_wait = 10;
constexpr int16_t picture_wait = 20;
constexpr int16_t start_health_step = 4;
constexpr uint16_t first_intro_mode = 6;   // + the character whose stage is used
constexpr uint16_t first_battle_mode = 18; // + the human's character, first match of a ladder
// versus_element::state counts confirmations; 2 means both sides have confirmed, and the VS
// element then steps it through 3 and 4.
constexpr int32_t vs_both_confirmed = 2;
constexpr int32_t vs_marked = 3;
constexpr int32_t vs_shown = 4;

// The VS element that the portrait reports its confirmation to.
uint32_t versus_of(uint8_t* rdram, uint32_t element) { return read(rdram, element, portrait::versus); }

bool ladder_beaten(uint8_t* rdram, uint32_t side, int32_t character) {
    return read_u8(rdram, fighting::ladder_progress.address + ladder_bytes * side + static_cast<uint32_t>(character)) !=
           0;
}

// The next character of the roulette from `current` towards `target`.
int32_t roulette_step(int32_t current, int32_t target) {
    // Within roulette_far the cursor moves straight towards the target; farther away it goes the
    // other way and wraps round the ends.
    const int32_t distance = current - target;
    const bool towards = (distance < 0 ? -distance : distance) < roulette_far;
    const bool down = towards ? current > target : current < target;
    int32_t next = current;
    if (down) {
        next = current - 1;
        // Unshown and hidden characters are skipped by one extra step in the same direction before
        // the wrap check below.
        if (next == unshown_character || next == hidden_character_9 || next == hidden_character_1) {
            next -= 1;
        }
    } else {
        next = current + 1;
        if (next == unshown_character || next == hidden_character_9 || next == hidden_character_1) {
            next += 1;
        }
    }
    if (next < 0) {
        next = character_count - 1;
    } else if (next > character_count - 1) {
        next = 0;
    }
    return next;
}

void give_target(uint8_t* rdram, morvex_context* ctx, uint32_t computer_side) {
    // The target can be -1 when the ladder has no opponent left.
    const int32_t target = static_cast<int32_t>(call_game(rdram, ctx, func_8001E188, computer_side));
    write(rdram, portrait_of(rdram, computer_side), portrait::target, target);
}

// Used when the timer forces a choice: the same steps as a confirm press, without the sound.
void settle(uint8_t* rdram, morvex_context* ctx, uint32_t element) {
    flash_label(rdram, element);
    confirm_portrait(rdram, ctx, element);
    finish(rdram, element);
}

} // namespace

namespace quellmar::modes {

void confirm_sound(uint8_t* rdram, morvex_context* ctx, uint32_t side) {
    // pan_disabled is the audio option's stored value, so with panning on each side gets its own
    // confirm sound.
    menu_sound(rdram, ctx, read(rdram, audio::pan_disabled) != 0 ? sound_confirm : sound_confirm_first + side);
}

void cursor_sound(uint8_t* rdram, morvex_context* ctx, uint32_t side) {
    menu_sound(rdram, ctx, sound_cursor_first + side);
}

void flash_label(uint8_t* rdram, uint32_t portrait_element) {
    // Starts the flash on the portrait's player label for label_flash_frames frames.
    write(rdram, read(rdram, portrait_element, portrait::label), player_label::flash, label_flash_frames);
}

void confirm_portrait(uint8_t* rdram, morvex_context* ctx, uint32_t portrait_element) {
    call_game(rdram, ctx, func_8001E540, portrait_element, versus_of(rdram, portrait_element));
}

} // namespace quellmar::modes

// func_8001E540(portrait, versus): one more player confirmed, with the
// character under the cursor.
extern "C" void func_8001E540(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t element = a0(ctx);
    const uint32_t versus = a1(ctx);
    const uint32_t side = portrait_side(rdram, element);
    // Each call adds one to the state, so the VS element reacts only after two calls.
    write(rdram, versus, versus_element::state, read(rdram, versus, versus_element::state) + 1);
    // The portrait's frame is its grid slot, turned into a character number.
    const int32_t character = character_in_slot(frame_of(rdram, element));
    write(rdram, settings_of(side), settings_record::character, static_cast<int16_t>(character));
    write(rdram, versus, versus_element::characters[side], character);
    // The first side to confirm is kept; -1 means no side has confirmed yet, and later
    // confirmations leave it as it is.
    if (read(rdram, versus, versus_element::first) == -1) {
        write(rdram, versus, versus_element::first, static_cast<int32_t>(side));
    }
}

// func_8001E188(computer side): the ladder's next opponent; -1 once every
// opponent is beaten.
extern "C" void func_8001E188(uint8_t* rdram, morvex_context* ctx) {
    // The human is the other side, read from its settings.
    const uint32_t side = a0(ctx) & 1;
    const int32_t human = character_of(rdram, 1 - side);
    const int32_t forced = read(rdram, forced_opponent);
    // A forced opponent is used once and then cleared; one equal to the human's character or to
    // either hidden character is not used and stays in place.
    if (forced != -1 && forced != human && forced != hidden_character_9 && forced != hidden_character_1) {
        write(rdram, forced_opponent, -1);
        return_s32(ctx, forced);
        return;
    }
    int32_t open[character_count];
    uint32_t count = 0;
    for (int32_t c = 0; c < character_count; c++) {
        // Open opponents exclude the hidden and unshown characters, the human's own character and
        // every beaten one.
        if (c == hidden_character_1 || c == unshown_character || c == hidden_character_9 ||
            (c == human && human != hidden_character_9) || ladder_beaten(rdram, side, c)) {
            continue;
        }
        open[count++] = c;
    }
    int32_t next = -1;
    if (count != 0) {
        // The frame counter picks among the open opponents: with 4 open and a counter of 10,
        // open[2].
        next = open[read(rdram, kernel::frame_counter) % count];
    } else if (human >= 0 && human < character_count && !ladder_beaten(rdram, side, human) &&
               human != hidden_character_1) {
        next = human;
    } else if (!ladder_beaten(rdram, side, hidden_character_9)) {
        next = hidden_character_9;
    } else if (!ladder_beaten(rdram, side, hidden_character_1) && read(rdram, option_difficulty) > 0) {
        next = hidden_character_1;
    }
    return_s32(ctx, next);
}

// plyrsel_portrait_update (a human's portrait): the cursor over the grid, past
// the locked characters; confirm ends the choice (versus opens the handicap).
extern "C" void plyrsel_portrait_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t element = a0(ctx);
    const uint32_t side = portrait_side(rdram, element);
    uint32_t pad = side;
    const int16_t request = read(rdram, game_request);
    // In practice only the trainee's pad drives both portraits; the other portrait waits until the
    // trainee has confirmed.
    if (request == request_practice) {
        const uint32_t trainee = read(rdram, practice_player) & 1;
        if (side != trainee) {
            if (read(rdram, versus_of(rdram, element), versus_element::state) == 0) {
                // While waiting, the other portrait keeps start recorded as its last buttons and
                // its repeat count at 60, every frame, and reads no pad.
                write(rdram, element, menu_input::last_buttons, start_button);
                write(rdram, element, menu_input::repeat, practice_idle_repeat);
                return;
            }
            pad = trainee;
        }
    }
    const uint16_t buttons = buttons_of(rdram, pad);
    // Buttons that take_buttons does not accept as new input are ignored.
    if (!take_buttons(rdram, element, buttons)) {
        return;
    }
    if (buttons & start_button) {
        confirm_sound(rdram, ctx, side);
        flash_label(rdram, element);
        // In versus the confirm goes to func_8001EB58 instead, so the portrait is not confirmed
        // and its task is not finished here.
        if (request == request_versus) {
            call_game(rdram, ctx, func_8001EB58, element);
            return;
        }
        confirm_portrait(rdram, ctx, element);
        // In one player the computer's portrait gets its target only once the human has confirmed.
        if (one_player_request(rdram)) {
            give_target(rdram, ctx, 1 - side);
        }
        finish(rdram, element);
        return;
    }
    if ((buttons & (button_left | button_right)) == 0) {
        return;
    }
    cursor_sound(rdram, ctx, side);
    const int32_t step = (buttons & button_left) ? -1 : 1;
    int32_t slot = frame_of(rdram, element) + step;
    // A locked character's slot is passed over by moving one more slot in the same direction.
    const bool past_locked = (slot == slot_of(hidden_character_9) && !character_shown(rdram, hidden_character_9)) ||
                             (slot == hidden_character_1 && !character_shown(rdram, hidden_character_1));
    if (past_locked) {
        slot += step;
    } else if (slot < 0) {
        slot = grid_slots - 1;
    } else if (slot >= grid_slots) {
        slot = 0;
    }
    set_frame(rdram, element, slot);
}

// plyrsel_portrait_update_2 (the computer's portrait): once the entry fade is
// over and the other side is the computer too or someone has confirmed, the
// cursor steps towards the target every 16 frames.
extern "C" void plyrsel_portrait_update_2(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t element = a0(ctx);
    const uint32_t side = portrait_side(rdram, element);
    // Nothing happens until the mode's entry fade has set mode_entry_faded.
    if ((read(rdram, kernel::mode_flags) & mode_entry_faded) == 0) {
        return;
    }
    if (!is_computer(rdram, 1 - side) && read(rdram, versus_of(rdram, element), versus_element::state) == 0) {
        return;
    }
    // The count is lowered on every call and acts only once it has reached 0, then starts again at
    // roulette_frames.
    const int32_t countdown = read(rdram, element, menu_input::repeat);
    write(rdram, element, menu_input::repeat, countdown - 1);
    if (countdown > 0) {
        return;
    }
    write(rdram, element, menu_input::repeat, roulette_frames);
    const int32_t target = read(rdram, element, portrait::target);
    int32_t current = character_in_slot(frame_of(rdram, element));
    // A hidden target is not reached through the roulette; the cursor jumps straight onto its slot
    // and is confirmed on the same call.
    if (target == hidden_character_1 || target == hidden_character_9) {
        current = target;
        set_frame(rdram, element, slot_of(current));
    }
    // Reaching the target confirms it the same way a human's start press does, with this side's
    // confirm sound.
    if (current == target) {
        confirm_sound(rdram, ctx, side);
        confirm_portrait(rdram, ctx, element);
        flash_label(rdram, element);
        finish(rdram, element);
        return;
    }
    cursor_sound(rdram, ctx, side);
    set_frame(rdram, element, slot_of(roulette_step(current, target)));
}

// func_8001E378 (the timer): one second a minute of frames; below 0 the
// choice is forced.
extern "C" void func_8001E378(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t timer = a0(ctx);
    // The count is shown and then lowered, so 0 is still shown and the choice is forced on the
    // call after, when the read value is -1.
    const int16_t seconds = static_cast<int16_t>(read(rdram, timer, selection_timer::seconds));
    write(rdram, timer, selection_timer::seconds, seconds - 1);
    if (seconds >= 0) {
        // Example: 27 seconds shows 7 on this element and 2 on the tens element.
        set_frame(rdram, timer, seconds % 10);
        set_frame(rdram, read(rdram, timer, selection_timer::tens_digit), seconds / 10);
        wait(rdram, timer, timer_wait);
        return;
    }
    if (one_player_request(rdram)) {
        // Request 10 means the human is side 0, request 11 side 1.
        const uint32_t human = read(rdram, game_request) == request_one_player ? 0 : 1;
        settle(rdram, ctx, portrait_of(rdram, human));
        give_target(rdram, ctx, 1 - human);
    } else {
        // Outside one player both portraits are confirmed, which brings the VS state to 2.
        for (uint32_t side = 0; side < side_count; side++) {
            settle(rdram, ctx, portrait_of(rdram, side));
        }
    }
    finish(rdram, timer);
}

// plyrsel_image_vs_update (the VS element): once both have confirmed, the
// portraits are marked, the VS picture shows, and the choices are written.
extern "C" void plyrsel_image_vs_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t versus = a0(ctx);
    const int32_t state = read(rdram, versus, versus_element::state);
    // State 2 marks the portraits and waits 10 frames; state 3 marks them again, shows the VS
    // picture and waits 20; state 4 writes the choices.
    if (state == vs_both_confirmed || state == vs_marked) {
        write(rdram, versus, versus_element::state, state + 1);
        for (uint32_t side = 0; side < side_count; side++) {
            set_bits(rdram, portrait_of(rdram, side), game_object::flags, portraits_marked);
        }
        if (state == vs_marked) {
            show(rdram, versus);
        }
        wait(rdram, versus, state == vs_both_confirmed ? marked_wait : picture_wait);
        return;
    }
    if (state != vs_shown) {
        return;
    }
    for (uint32_t side = 0; side < side_count; side++) {
        const uint32_t settings = settings_of(side);
        // Stage ownership is reset for both sides before one side gets it below.
        write(rdram, settings, settings_record::stage_owner, 0);
        write(rdram, settings, settings_record::character,
              static_cast<int16_t>(read(rdram, versus, versus_element::characters[side])));
        const int16_t health = read(rdram, settings, settings_record::start_health);
        // Start health is rounded down to a multiple of 4: 398 becomes 396.
        write(rdram, settings, settings_record::start_health,
              static_cast<int16_t>(health - health % start_health_step));
        write(rdram, settings, settings_record::round_wins, 0);
    }
    set_mode_flags(rdram, mode_leave);
    // The intro mode is that of the computer's character, unless both match streaks are 0: then
    // the human owns the stage and the battle mode of the human's character is used.
    if (one_player_request(rdram)) {
        const uint32_t computer = read(rdram, one_player_opponent) & 1;
        next_mode(rdram, static_cast<uint16_t>(first_intro_mode + character_of(rdram, computer)));
        if (read(rdram, settings_of(0), settings_record::match_streak) == 0 &&
            read(rdram, settings_of(1), settings_record::match_streak) == 0) {
            write(rdram, settings_of(1 - computer), settings_record::stage_owner, 1);
            next_mode(rdram, static_cast<uint16_t>(first_battle_mode + character_of(rdram, 1 - computer)));
        } else {
            write(rdram, settings_of(computer), settings_record::stage_owner, 1);
        }
        // A hidden_character_1 opponent replaces whichever mode was chosen above with the scripted
        // scene.
        if (character_of(rdram, computer) == hidden_character_1) {
            next_mode(rdram, scripted_scene_mode);
        }
    } else {
        // In versus the first side to confirm gives the intro mode, and its stage_owner, zeroed in
        // the loop above, becomes 1.
        const uint32_t first = static_cast<uint32_t>(read(rdram, versus, versus_element::first)) & 1;
        next_mode(rdram, static_cast<uint16_t>(first_intro_mode + character_of(rdram, first)));
        const uint32_t settings = settings_of(first);
        write(rdram, settings, settings_record::stage_owner,
              static_cast<uint8_t>(read(rdram, settings, settings_record::stage_owner) + 1));
    }
    finish(rdram, versus);
}
