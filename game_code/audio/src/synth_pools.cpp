// The synthesizer's pools: physical voices move between the free, allocated
// and lame lists; parameter updates come from and return to a singly linked
// free list.

#include "audio_library.h"
#include "game_audio/functions.h"

using namespace quellmar;
using namespace quellmar::audio;

// _freePVoice(synth, voice): into the lame list until the frame ends.
extern "C" void _freePVoice(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t synth = a0(ctx);
    const uint32_t voice = a1(ctx);
    call_game(rdram, ctx, alUnlink, voice);
    call_game(rdram, ctx, alLink, voice, synth + audio_synth::lameList.offset);
}

// _collectPVoices(synth): the lame voices back to the free list.
extern "C" void _collectPVoices(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t synth = a0(ctx);
    const uint32_t lame = synth + audio_synth::lameList.offset;
    for (uint32_t voice = read(rdram, lame, audio_link::next); voice != 0;
         voice = read(rdram, lame, audio_link::next)) {
        call_game(rdram, ctx, alUnlink, voice);
        call_game(rdram, ctx, alLink, voice, synth + audio_synth::freeList.offset);
    }
}

extern "C" void __allocParam(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t synth = read(rdram, synth_ptr);
    const uint32_t update = read(rdram, synth, audio_synth::paramFree);
    if (update != 0) {
        write(rdram, synth, audio_synth::paramFree, read(rdram, update, param_update::next));
        write(rdram, update, param_update::next, 0);
    }
    return_u32(ctx, update);
}

extern "C" void __freeParam(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t synth = read(rdram, synth_ptr);
    const uint32_t update = a0(ctx);
    write(rdram, update, param_update::next, read(rdram, synth, audio_synth::paramFree));
    write(rdram, synth, audio_synth::paramFree, update);
}
