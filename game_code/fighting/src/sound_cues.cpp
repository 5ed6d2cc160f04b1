// The sound cues of the playing combat state: up to four sounds, each on its
// frame, on the fighter's own sound channel.

#include "fighter_records.h"
#include "game_audio/functions.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint32_t cue_count = 4;

} // namespace

// player_play_sounds (fighter object): sound-task callback, every frame. A cue
// on frame 0 never plays; the frame is read again after each sound.
extern "C" void player_play_sounds(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const int16_t set = read(rdram, playing_state(rdram, p), combat_state_record::sound_cue_set);
    if (set == -1 || read(rdram, object, frame) == 0) {
        return;
    }
    const uint32_t cues = read(rdram, p, player_record::sound_cues) + sound_cue_set::size * static_cast<uint32_t>(set);
    for (uint32_t k = 0; k < cue_count; k++) {
        if (read(rdram, object, frame) == read(rdram, cues, sound_cue_set::cues[2 * k + 1])) {
            call_game(rdram, ctx, sound_play, index_of(rdram, p), read(rdram, cues, sound_cue_set::cues[2 * k]));
        }
    }
}
