#pragma once
// What the round machine, its announcements and the match end share: the
// round worker's words, the round's message slots, the messages by index and
// the decision helpers.

#include <cstdint>

#include "mode_records.h"

namespace quellmar::modes {

// The round worker's words.
inline constexpr Field<int32_t> wait_frames{game_object::kind_words.offset};          // +0x90
inline constexpr Field<int32_t> press_delay{game_object::kind_words.offset + 0x4};    // +0x94
inline constexpr Field<int32_t> prompt_delay{game_object::kind_words.offset + 0x8};   // +0x98
inline constexpr Field<uint32_t> countdown_message{game_object::kind_words.offset + 0xC};
inline constexpr Field<uint32_t> result_message{game_object::kind_words.offset + 0x10};
inline constexpr Field<uint32_t> prompt_message{game_object::kind_words.offset + 0x14};

// A message object's words.
inline constexpr Field<int32_t> message_fade_step{game_object::kind_words.offset};
inline constexpr Field<int32_t> message_countdown{game_object::kind_words.offset + 0x4};
inline constexpr Field<int32_t> message_sound{game_object::kind_words.offset + 0x8};

// The round's message slots (round_messages[i]).
enum class RoundSlot : uint32_t { winner = 0, draw = 1, perfect = 2, prompt = 3, countdown = 4, time_up = 5 };
inline constexpr uint32_t round_slot_count = 6;

// Messages by their index in hud_message_table.
enum class Message : uint32_t {
    fight = 0,
    one_player_prompt = 2,
    countdown = 3,
    draw = 4,
    game_over = 7,
    versus_prompt = 8,
    time_up = 10,
    perfect = 11,
};

inline constexpr int16_t one_player_requests[] = {request_one_player, request_one_player + 1};
inline constexpr int16_t challenger_request = 50;
inline constexpr uint32_t character_count = 11;

inline bool is_one_player(int16_t request) { return request == one_player_requests[0] || request == one_player_requests[1]; }

inline uint32_t winner_side(uint8_t* rdram) { return read(rdram, round_winner); }
inline uint32_t loser_side(uint8_t* rdram) { return 1u - winner_side(rdram); }

inline void put_in_slot(uint8_t* rdram, RoundSlot slot, uint32_t message) {
    write(rdram, round_messages[static_cast<uint32_t>(slot)], message);
}

inline void set_input_active(uint8_t* rdram, uint32_t side, uint8_t active) {
    write(rdram, controller_of(side), controller_record::enabled, active);
}
inline void set_both_inputs_active(uint8_t* rdram, uint8_t active) {
    for (uint32_t side = 0; side < side_count; side++) {
        set_input_active(rdram, side, active);
    }
}

inline int16_t health_of(uint8_t* rdram, uint32_t side) { return read(rdram, fighter_object(rdram, side), game_object::health); }
inline int16_t round_wins_of(uint8_t* rdram, uint32_t side) {
    return read(rdram, settings_of(side), settings_record::round_wins);
}

// The frame count of a model object's animation (0 for no object).
inline int32_t animation_length(uint8_t* rdram, uint32_t object) {
    return object == 0 ? 0 : read(rdram, model_of(rdram, object), models::model_record::frame_count);
}

// The message of index `message` under the battle's tag (0 when not made).
uint32_t show_message(uint8_t* rdram, morvex_context* ctx, Message message);

// Each controller whose button word has START forgets its input change.
void forget_start_presses(uint8_t* rdram);

// One step of a message's fade: alpha down by its step; true once it is 0.
bool fade_out(uint8_t* rdram, uint32_t message);
// The fade of a message; at alpha 0 the message ends.
void fade_message(uint8_t* rdram, uint32_t message);

// Byte `character` of the ladder progress of `side` (ignored outside the
// characters).
void set_ladder_byte(uint8_t* rdram, uint32_t side, int32_t character, uint8_t value);

// The camera looks at the arena's centre.
inline void aim_camera_at_centre(uint8_t* rdram) {
    constexpr int32_t centre_height = -400;
    write(rdram, models::camera_target[0], 0);
    write(rdram, models::camera_target[1], centre_height);
    write(rdram, models::camera_target[2], 0);
}

// One frame of the waits after a round or a match: both fighters' automatic
// countdowns held at 0; true once START (after +0x94 frames) or the end of
// +0x90 frames ends the wait. The START test comes first and only once its
// delay is over, as the deciding controller may be switched on by it.
bool countdowns_over(uint8_t* rdram, morvex_context* ctx, uint32_t worker);

} // namespace quellmar::modes
