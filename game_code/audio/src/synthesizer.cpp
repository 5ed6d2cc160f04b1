// The synthesizer's construction, opening and closing, and its client list.

#include "audio_library.h"
#include "game_audio/functions.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

// The most samples the synthesizer produces in one output chunk, written as maxOutSamples.
constexpr int32_t chunk_samples = 160;

} // namespace

// alInit(synth, config): builds the one synthesizer unless one is open.
extern "C" void alInit(uint8_t* rdram, morvex_context* ctx) {
    // While a synthesizer is open, a second alInit does nothing. The pointer is set before
    // alSynNew builds the records.
    if (read(rdram, synth_ptr) != 0) {
        return;
    }
    write(rdram, synth_ptr, a0(ctx));
    call_game(rdram, ctx, alSynNew, a0(ctx), a1(ctx));
}

extern "C" void alClose(uint8_t* rdram, morvex_context* ctx) {
    if (read(rdram, synth_ptr) == 0) {
        return;
    }
    // The synthesizer passed in a0 is deleted, and synth_ptr is then cleared so a later alInit can
    // build again.
    call_game(rdram, ctx, alSynDelete, a0(ctx));
    write(rdram, synth_ptr, 0);
}

// No client is called any more; nothing is freed.
extern "C" void alSynDelete(uint8_t* rdram, morvex_context* ctx) { write(rdram, a0(ctx), audio_synth::head, 0); }

// alSynAddPlayer(synth, client): due at once, first in the list.
extern "C" void alSynAddPlayer(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t synth = a0(ctx);
    const uint32_t client = a1(ctx);
    // The client is set up and linked with interrupts masked, so nothing run from an interrupt
    // sees it half linked.
    MaskedInterrupts masked(rdram, ctx);
    // Giving the client the synthesizer's current sample count is what makes it due at once.
    write(rdram, client, synth_client::samplesLeft, read(rdram, synth, audio_synth::curSamples));
    write(rdram, client, synth_client::next, read(rdram, synth, audio_synth::head));
    write(rdram, synth, audio_synth::head, client);
}

// alSynNew(synth, config): every record from the configuration's heap, in an
// order that fixes the heap's layout; the allocations are not checked, the
// heap is sized for them.
extern "C" void alSynNew(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t synth = a0(ctx);
    const uint32_t config = a1(ctx);
    const uint32_t heap = read(rdram, config, synth_config::heap);
    const int32_t voices = read(rdram, config, synth_config::maxPVoices);
    const uint32_t dma = read(rdram, config, synth_config::dmaproc);
    write(rdram, synth, audio_synth::head, 0);
    write(rdram, synth, audio_synth::curSamples, 0);
    write(rdram, synth, audio_synth::paramSamples, 0);
    write(rdram, synth, audio_synth::numPVoices, voices);
    write(rdram, synth, audio_synth::maxOutSamples, chunk_samples);
    write(rdram, synth, audio_synth::outputRate, read(rdram, config, synth_config::outputRate));
    write(rdram, synth, audio_synth::dma, dma);

    const uint32_t save = heap_alloc(rdram, ctx, heap, 1, save_filter::size);
    call_game(rdram, ctx, alSaveNew, save);
    write(rdram, synth, audio_synth::outputFilter, save);

    const uint32_t aux = heap_alloc(rdram, ctx, heap, 1, 76);
    write(rdram, synth, audio_synth::auxBus, aux);
    write(rdram, synth, audio_synth::maxAuxBusses, 1);
    // Each bus gets a source array of one 4-byte pointer per physical voice.
    call_game(rdram, ctx, alAuxBusNew, aux, heap_alloc(rdram, ctx, heap, voices, 4), voices);

    const uint32_t main = heap_alloc(rdram, ctx, heap, 1, bus_filter::size);
    write(rdram, synth, audio_synth::mainBus, main);
    call_game(rdram, ctx, alMainBusNew, main, heap_alloc(rdram, ctx, heap, voices, 4), voices);

    // With no effect type the auxiliary bus feeds the main bus directly; otherwise alSynAllocFX
    // builds the effect from the same heap.
    if (read(rdram, config, synth_config::fxType) != 0) {
        call_game(rdram, ctx, alSynAllocFX, synth, 0, config, heap);
    } else {
        set_filter_param(rdram, ctx, main, param_add_source, aux);
    }

    // The three list heads are emptied before the voices are linked into the free list.
    for (auto list : {audio_synth::freeList, audio_synth::allocList, audio_synth::lameList}) {
        write(rdram, synth + list.offset, audio_link::next, 0);
        write(rdram, synth + list.offset, audio_link::prev, 0);
    }

    // Each physical voice is built as a chain of loader, resampler and envelope mixer that feeds
    // the auxiliary bus. Its envelope mixer is stored as the channel knob, which receives the
    // voice's parameter updates.
    const uint32_t pvoices = heap_alloc(rdram, ctx, heap, voices, phys_voice::size);
    for (int32_t i = 0; i < voices; i++) {
        const uint32_t pv = pvoices + static_cast<uint32_t>(i) * phys_voice::size;
        const uint32_t loader = pv + phys_voice::loader.offset;
        const uint32_t resampler = pv + phys_voice::resampler.offset;
        const uint32_t envmixer = pv + phys_voice::envmixer.offset;
        call_game(rdram, ctx, alLink, pv, synth + audio_synth::freeList.offset);
        write(rdram, pv, phys_voice::vvoice, 0);
        call_game(rdram, ctx, alLoadNew, loader, dma, heap);
        call_game(rdram, ctx, alLoadParam, loader, param_set_source, 0);
        call_game(rdram, ctx, alResampleNew, resampler, heap);
        call_game(rdram, ctx, alResampleParam, resampler, param_set_source, loader);
        call_game(rdram, ctx, alEnvmixerNew, envmixer, heap);
        call_game(rdram, ctx, alEnvmixerParam, envmixer, param_set_source, resampler);
        call_game(rdram, ctx, alAuxBusParam, aux, param_add_source, envmixer);
        write(rdram, pv, phys_voice::channelKnob, envmixer);
    }

    // The output save filter takes the main bus as its source. It is connected only after the
    // voices are linked.
    call_game(rdram, ctx, alSaveParam, save, param_set_source, main);

    const int32_t updates = read(rdram, config, synth_config::maxUpdates);
    const uint32_t pool = heap_alloc(rdram, ctx, heap, updates, param_update::size);
    write(rdram, synth, audio_synth::paramFree, 0);
    // Each update is pushed on the head of the free list, so the last record in the pool comes out
    // first. With three updates, the list runs pool+2s, pool+s, pool, then 0. A count of zero or
    // less leaves paramFree at 0, so __allocParam returns 0.
    for (int32_t i = 0; i < updates; i++) {
        const uint32_t update = pool + static_cast<uint32_t>(i) * param_update::size;
        write(rdram, update, param_update::next, read(rdram, synth, audio_synth::paramFree));
        write(rdram, synth, audio_synth::paramFree, update);
    }
    // The heap is recorded last, after every allocation from it.
    write(rdram, synth, audio_synth::heap, heap);
}
