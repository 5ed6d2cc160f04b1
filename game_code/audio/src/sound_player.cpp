// The sound player's operations: slots for the sounds of a bank, and requests
// that only post events; the player's handler carries them out in the audio
// frame.

#include "sound_player.h"

#include "audio_library.h"
#include "game_audio/functions.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

// Serves as both the player's frame time and the delay of the first tick event that alSndpNew
// posts; 16000 microseconds is 16 ms.
constexpr int32_t tick_period = 16000; // microseconds
// Priority given to each slot when alSndpAllocate fills it.
constexpr int16_t allocated_priority = 5;
constexpr uint8_t centre_pan = 64;

// Slots form one array of sound_state records starting at sndState, so index 2 lies at sndState +
// 2 * sound_state::size; the index is used as given.
uint32_t slot_address(uint8_t* rdram, uint32_t player, int32_t index) {
    return read(rdram, player, sound_player::sndState) + static_cast<uint32_t>(index) * sound_state::size;
}

// Gives the slot that alSndpSetSound last chose, which is the one the request functions act on.
uint32_t target_slot(uint8_t* rdram, uint32_t player) {
    return slot_address(rdram, player, read(rdram, player, sound_player::target));
}

} // namespace

namespace quellmar::audio {

// The event queue sits inside the player at evtq's offset; the fourth value passed to
// post_audio_event is always 0 here.
void post_sndp_event(uint8_t* rdram, morvex_context* ctx, uint32_t player, int16_t type, uint32_t slot, uint32_t value,
                     int32_t delta) {
    post_audio_event(rdram, ctx, player + sound_player::evtq.offset, type, slot, value, 0, delta);
}

} // namespace quellmar::audio

// alSndpNew(player, config).
extern "C" void alSndpNew(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t config = a1(ctx);
    const uint32_t heap = read(rdram, config, sound_player_config::heap);
    const int32_t sounds = read(rdram, config, sound_player_config::maxSounds);
    const int32_t events = read(rdram, config, sound_player_config::maxEvents);
    // A target of -1 means no slot is chosen until alSndpSetSound is called.
    write(rdram, player, sound_player::target, -1);
    write(rdram, player, sound_player::frameTime, tick_period);
    write(rdram, player, sound_player::maxSounds, sounds);
    write(rdram, player, sound_player::sndState, heap_alloc(rdram, ctx, heap, 1, sounds * sound_state::size));
    // alSndpAllocate treats a sound of 0 as a free slot, so every slot is cleared here.
    for (int32_t i = 0; i < sounds; i++) {
        write(rdram, slot_address(rdram, player, i), sound_state::sound, 0);
    }
    const uint32_t items = heap_alloc(rdram, ctx, heap, 1, events * event_item::size);
    call_game(rdram, ctx, alEvtqNew, player + sound_player::evtq.offset, items, events);
    // Makes the player a synthesizer client, with _sndpVoiceHandler as its handler and the player
    // itself as its data, before it is added to the synthesizer.
    write(rdram, player, synth_client::next, 0);
    write(rdram, player, synth_client::handler, address_of::_sndpVoiceHandler);
    write(rdram, player, synth_client::clientData, player);
    const uint32_t synth = read(rdram, synth_ptr);
    write(rdram, player, sound_player::drvr, synth);
    call_game(rdram, ctx, alSynAddPlayer, synth, player);
    // The first tick is queued before the next line reads the queue, so nextDelta and nextEvent
    // come from this tick.
    post_sndp_event(rdram, ctx, player, sndp_tick, 0, 0, tick_period);
    write(rdram, player, sound_player::nextDelta,
          static_cast<int32_t>(call_game(rdram, ctx, alEvtqNextEvent, player + sound_player::evtq.offset,
                                         player + sound_player::nextEvent.offset)));
}

// alSndpAllocate(player, sound): v0 = the first free slot, or -1.
extern "C" void alSndpAllocate(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t sound = a1(ctx);
    // A linear scan that takes the lowest-numbered slot whose sound is 0.
    for (int32_t i = 0; i < read(rdram, player, sound_player::maxSounds); i++) {
        const uint32_t slot = slot_address(rdram, player, i);
        if (read(rdram, slot, sound_state::sound) != 0) {
            continue;
        }
        write(rdram, slot, sound_state::sound, sound);
        write(rdram, slot, sound_state::priority, allocated_priority);
        write(rdram, slot, sound_state::state, slot_stopped);
        write(rdram, slot, sound_state::pan, centre_pan);
        write(rdram, slot, sound_state::fxMix, 0);
        write(rdram, slot, sound_state::pitch, 1.0f);
        // Scales the sample volume from its 0..127 range to 0..0x7FFF. For example, 127 gives
        // 0x7FFF and 64 gives 64 * 32767 / 127 = 16512.
        write(rdram, slot, sound_state::vol,
              static_cast<int16_t>(read(rdram, sound, bank_sound::sampleVolume) * 0x7FFF / 127));
        return_s32(ctx, i);
        return;
    }
    return_s32(ctx, -1);
}

// alSndpDeallocate(player, slot): only a stopped slot is freed.
extern "C" void alSndpDeallocate(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    // The slot number is read as a signed halfword.
    const int32_t index = static_cast<int16_t>(a1(ctx));
    const uint32_t slot = slot_address(rdram, player, index);
    // A slot that is playing or stopping keeps its sound.
    if (read(rdram, slot, sound_state::state) != slot_stopped) {
        return;
    }
    write(rdram, slot, sound_state::sound, 0);
    // Drops the selection when it pointed at the freed slot.
    if (read(rdram, player, sound_player::target) == index) {
        write(rdram, player, sound_player::target, -1);
    }
}

extern "C" void alSndpSetSound(uint8_t* rdram, morvex_context* ctx) {
    // Only the low halfword is used, sign-extended, so 0xFFFF selects -1.
    write(rdram, a0(ctx), sound_player::target, static_cast<int32_t>(static_cast<int16_t>(a1(ctx))));
}

extern "C" void alSndpGetState(uint8_t* rdram, morvex_context* ctx) {
    return_s32(ctx, read(rdram, target_slot(rdram, a0(ctx)), sound_state::state));
}

extern "C" void alSndpPlay(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t slot = target_slot(rdram, player);
    // A play request is posted only from the stopped state. The state itself is not changed here,
    // so two calls made before the handler runs post two events.
    if (read(rdram, slot, sound_state::state) == slot_stopped) {
        post_sndp_event(rdram, ctx, player, sndp_play, slot, 0, 0);
    }
}

extern "C" void alSndpStop(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    // A stop request is posted whatever the slot's state.
    post_sndp_event(rdram, ctx, player, sndp_stop, target_slot(rdram, player), 0, 0);
}

extern "C" void alSndpSetPan(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    // The pan goes in the value word's top byte, so a pan of 64 becomes 0x40000000.
    post_sndp_event(rdram, ctx, player, sndp_pan, target_slot(rdram, player), (a1(ctx) & 0xFF) << 24, 0);
}

extern "C" void alSndpSetVol(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    // The volume goes in the value word's top halfword, so 0x7FFF becomes 0x7FFF0000.
    post_sndp_event(rdram, ctx, player, sndp_volume, target_slot(rdram, player), (a1(ctx) & 0xFFFF) << 16, 0);
}

// Their work is part of the handler.
extern "C" void _DivS32ByF32(uint8_t*, morvex_context*) {}
extern "C" void _handleEvent(uint8_t*, morvex_context*) {}
