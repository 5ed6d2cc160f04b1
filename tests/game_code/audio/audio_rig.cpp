/*
 * Wraps the translated audio library in a test harness on synthetic RDRAM. The constructor
 * installs the game's audio constants, registers the library's handlers at the guest addresses its
 * records hold, and creates the two DMA callbacks. call passes argument words through a guest
 * stack frame and returns the result register; every other method goes through it. open_synth must
 * run before add_client, frame and render, since they all work on the synthesizer at rig_synth.
 * frame copies the command list back out of guest memory, run_commands feeds it to the microcode
 * and reads the stereo output, and the remaining readers walk linked lists in guest memory.
 */
#include "audio_rig.h"

#include "game_audio/functions.h"
#include "game_audio/memory_map.h"
#include "game_common/call.h"
#include "game_test/guest_callbacks.h"
#include "morvex/overlays.h"
#include "morvex_test/asp_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::audio;

// The library's handlers, which it reaches through the addresses stored in
// its records (the game table places them in the program).
void register_handlers() {
    // Each pair ties a host function to the address the library keeps in its records, so a call
    // through that stored address lands in the function named beside it.
    const std::pair<uint32_t, morvex_func_t*> handlers[] = {
        {address_of::alMainBusParam, alMainBusParam},
        {address_of::alMainBusPull, alMainBusPull},
        {address_of::alLoadParam, alLoadParam},
        {address_of::alRaw16Pull, alRaw16Pull},
        {address_of::alAdpcmPull, alAdpcmPull},
        {address_of::alResampleParam, alResampleParam},
        {address_of::alResamplePull, alResamplePull},
        {address_of::alEnvmixerParam, alEnvmixerParam},
        {address_of::alEnvmixerPull, alEnvmixerPull},
        {address_of::alAuxBusParam, alAuxBusParam},
        {address_of::alAuxBusPull, alAuxBusPull},
        {address_of::alSaveParam, alSaveParam},
        {address_of::alSavePull, alSavePull},
        {address_of::alFxParamHdl, alFxParamHdl},
        {address_of::alFxParam, alFxParam},
        {address_of::alFxPull, alFxPull},
        {address_of::_sndpVoiceHandler, _sndpVoiceHandler},
        {address_of::__seqpVoiceHandler, __seqpVoiceHandler},
        {address_of::audio_dmanew, audio_dmanew},
        {address_of::audio_dma, audio_dma},
    };
    for (auto [address, function] : handlers) {
        morvex::overlays::add_loaded_function(static_cast<int32_t>(address), function);
    }
}

} // namespace

AudioRig::AudioRig() {
    install_audio_constants(memory);
    register_handlers();
    // Runs before the two callbacks below are created, so they are made after the reset.
    reset_guest_callbacks();
    // The wave data is already in RDRAM: like the game's callback for RAM
    // addresses, it answers with the physical address of the bytes asked for.
    dma_callback = guest_callback([](uint8_t*, morvex_context* c) { return_u32(c, a0(c) & 0x1FFFFFFFu); });
    // The factory ignores its arguments and returns the same callback address every time. It
    // captures `this`, so the rig must stay at one address for as long as the synthesizer can call
    // it.
    dma_factory = guest_callback([this](uint8_t*, morvex_context* c) { return_u32(c, dma_callback); });
}

uint32_t AudioRig::call(morvex_func_t* function, std::initializer_list<uint32_t> words) {
    // Reserves one word per argument, but never fewer than four words (16 bytes), the space the
    // MIPS convention keeps for a0..a3. Eight words reserve 32 bytes, two words reserve 16.
    GuestFrame frame(ctx.get(), 4 * static_cast<uint32_t>(std::max<size_t>(words.size(), 4)));
    CallArguments arguments(rdram(), ctx.get());
    // Words go out in order, filling a0..a3 first and then the guest stack.
    for (uint32_t word : words) arguments.u32(word);
    function(rdram(), ctx.get());
    // Reads the return register while the frame is still alive; the frame is torn down when call
    // returns.
    return result_u32(ctx.get());
}

float AudioRig::call_f32(morvex_func_t* function, std::initializer_list<uint32_t> words) {
    // The integer result is dropped, and the float result register is read from the same context.
    call(function, words);
    return result_f32(ctx.get());
}

void AudioRig::open_synth(const SynthOptions& options) {
    // The heap comes first and the configuration is filled in next, because alInit reads both the
    // heap and every field written below.
    call(alHeapInit, {rig_heap, rig_heap_buffer, rig_heap_size});
    write(rdram(), rig_config, synth_config::maxPVoices, options.voices);
    write(rdram(), rig_config, synth_config::maxUpdates, options.updates);
    write(rdram(), rig_config, synth_config::dmaproc, dma_factory);
    write(rdram(), rig_config, synth_config::heap, rig_heap);
    write(rdram(), rig_config, synth_config::outputRate, options.output_rate);
    write(rdram(), rig_config, synth_config::fxType, options.fx_type);
    write(rdram(), rig_config, synth_config::params, options.fx_params);
    write(rdram(), synth_ptr, 0);
    call(alInit, {rig_synth, rig_config});
}

void AudioRig::add_client(uint32_t client, std::function<int32_t(uint32_t)> handler) {
    const uint32_t body =
        guest_callback([handler = std::move(handler)](uint8_t*, morvex_context* c) { return_s32(c, handler(a0(c))); });
    write(rdram(), client, synth_client::handler, body);
    write(rdram(), client, synth_client::clientData, client);
    // Registered only after the handler and client data are written, so the synthesizer never sees
    // a half-filled record.
    call(alSynAddPlayer, {rig_synth, client});
}

std::vector<audio_command> AudioRig::frame(int32_t samples) {
    // alAudioFrame returns the address just past the last command it wrote.
    const uint32_t end =
        call(alAudioFrame, {rig_command_list, rig_command_count, rig_output_physical, static_cast<uint32_t>(samples)});
    const uint32_t count = memory.u32(rig_command_count);
    std::vector<audio_command> list(count);
    for (uint32_t i = 0; i < count; i++) {
        // Each command is 8 bytes, w0 then w1. For example, command 3 sits at rig_command_list +
        // 24.
        list[i] = {memory.u32(rig_command_list + 8 * i), memory.u32(rig_command_list + 8 * i + 4)};
    }
    // With 10 commands the end should be rig_command_list + 80, which is 0x80500050. Any other
    // value adds a marker command.
    if (end != rig_command_list + 8 * count) {
        list.push_back({0xFFFFFFFFu, end}); // makes a mismatch visible in the test
    }
    return list;
}

std::vector<int16_t> AudioRig::run_commands(const std::vector<audio_command>& list, int32_t samples, uint32_t output) {
    morvex::test::AudioTask task{memory};
    task.list = list;
    task.run();
    // The output is stereo, so 184 samples give 368 values.
    std::vector<int16_t> out(2 * static_cast<size_t>(samples));
    for (size_t i = 0; i < out.size(); i++) {
        out[i] = static_cast<int16_t>(memory.u16(output + 2 * static_cast<uint32_t>(i)));
    }
    return out;
}

std::vector<int16_t> AudioRig::render(int32_t frames, int32_t samples_per_frame) {
    std::vector<int16_t> out;
    for (int32_t f = 0; f < frames; f++) {
        // Every frame writes its output to the same rig_output buffer, so each part is copied out
        // before the next frame overwrites it.
        const std::vector<int16_t> part = run_commands(frame(samples_per_frame), samples_per_frame);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::vector<VoiceUpdate> AudioRig::voice_updates(uint32_t voice) const {
    std::vector<VoiceUpdate> out;
    const uint32_t pv = read(rdram(), voice, synth_voice::pvoice);
    // A voice with no physical voice yields an empty list.
    if (pv == 0) return out;
    // The envelope mixer is embedded in the physical voice, so its address is found by adding the
    // field offset, not by reading a pointer.
    const uint32_t mixer = pv + phys_voice::envmixer.offset;
    // Follows the next links until one is zero, returning the updates in list order.
    for (uint32_t u = read(rdram(), mixer, envmix_filter::updates); u != 0; u = read(rdram(), u, param_update::next)) {
        out.push_back({read(rdram(), u, param_update::type), read(rdram(), u, param_update::delta),
                       read(rdram(), u, param_update::data), read(rdram(), u, param_update::data2)});
    }
    return out;
}

std::vector<PendingEvent> AudioRig::pending_events(uint32_t queue) const {
    std::vector<PendingEvent> out;
    // allocList is a link embedded in the queue itself, not an item, so the walk starts from its
    // next link.
    for (uint32_t i = read(rdram(), queue + event_queue::allocList.offset, audio_link::next); i != 0;
         i = read(rdram(), i, audio_link::next)) {
        // The event is embedded in the item at its field offset, and its type is read from there.
        out.push_back(
            {read(rdram(), i + event_item::evt.offset, audio_event::type), read(rdram(), i, event_item::delta)});
    }
    return out;
}

std::vector<int16_t> AudioRig::pending_event_types(uint32_t queue) const {
    std::vector<int16_t> out;
    for (const PendingEvent& e : pending_events(queue)) out.push_back(e.type);
    return out;
}

void AudioRig::write_samples(uint32_t address, const std::vector<int16_t>& samples) {
    for (size_t i = 0; i < samples.size(); i++) {
        // Samples are written two bytes apart, starting at `address`.
        memory.set_u16(address + 2 * static_cast<uint32_t>(i), static_cast<uint16_t>(samples[i]));
    }
}

uint32_t AudioRig::place(uint32_t bytes) {
    const uint32_t at = next_data;
    // Rounds each request up to a multiple of 16: 72 bytes advance next_data by 80, 16 by 16. A
    // zero-byte request returns the same address the next request will get. Space is never handed
    // back.
    next_data += (bytes + 15) & ~15u;
    return at;
}

} // namespace quellmar::test
