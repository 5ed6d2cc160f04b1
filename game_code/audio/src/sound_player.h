#pragma once
// Shared by the sound player's operations and its handler: slot states,
// event types and posting a player event.

#include <cstdint>

#include "morvex_abi/context.h"

namespace quellmar::audio {

enum sound_slot_state : int32_t {
    slot_stopped = 0,
    slot_playing = 1,
    slot_stopping = 2,
};

enum sndp_event_type : int16_t {
    sndp_play = 0,
    sndp_stop = 1,
    sndp_pan = 2,
    sndp_volume = 3,
    sndp_pitch = 4,
    sndp_tick = 5,
    sndp_decay = 6,
    sndp_end = 7,
    sndp_fx_mix = 8,
};

// Posts an event of `type` for `slot` into the player's queue; `value` is the
// word at +0x08 of the event (already placed in its field's width: a halfword
// or byte sits in the word's top bytes).
void post_sndp_event(uint8_t* rdram, morvex_context* ctx, uint32_t player, int16_t type, uint32_t slot, uint32_t value,
                     int32_t delta);

} // namespace quellmar::audio
