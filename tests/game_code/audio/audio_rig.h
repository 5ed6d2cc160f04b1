#pragma once
// The audio library on synthetic RDRAM: the game's audio constants, an audio
// heap, a synthesizer opened on a test configuration, a DMA callback that
// finds wave data where the test put it, test clients, and audio frames whose
// command lists run through the real audio microcode.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "game_test/audio_data.h"
#include "morvex_abi/audio_command.h"
#include "morvex_test/guest_memory.h"

namespace quellmar::test {

// Where the rig keeps things (clear of the audio task fixture's areas).
inline constexpr uint32_t rig_synth = 0x80081A78u;
inline constexpr uint32_t rig_heap = 0x80081830u;
inline constexpr uint32_t rig_heap_buffer = 0x80400000u;
inline constexpr uint32_t rig_heap_size = 0x80000u;
inline constexpr uint32_t rig_config = 0x80390000u;
inline constexpr uint32_t rig_command_list = 0x80500000u;
inline constexpr uint32_t rig_command_count = 0x80390100u;
inline constexpr uint32_t rig_output = 0x80600000u;
// The game hands the audio frame its output buffer as a physical address.
inline constexpr uint32_t rig_output_physical = rig_output & 0x1FFFFFFFu;
inline constexpr uint32_t rig_data = 0x80640000u; // waves, banks and records the test builds

struct SynthOptions {
    int32_t voices = 4;
    int32_t updates = 64;
    int32_t output_rate = 32000;
    uint8_t fx_type = 0;
    uint32_t fx_params = 0;
};

// A parameter update waiting on a physical voice's envelope mixer.
struct VoiceUpdate {
    int16_t type;
    int32_t delta; // sample time
    uint32_t data;
    uint32_t data2;
};

// An event pending in an event queue: its type and its delta.
struct PendingEvent {
    int16_t type;
    int32_t delta;
    bool operator==(const PendingEvent&) const = default;
};

class AudioRig {
public:
    AudioRig();

    uint8_t* rdram() const { return memory.base(); }

    // Calls a translated function with argument words (a0..a3, then the guest stack).
    uint32_t call(morvex_func_t* function, std::initializer_list<uint32_t> words = {});
    float call_f32(morvex_func_t* function, std::initializer_list<uint32_t> words = {});

    // alHeapInit on the rig's heap record and buffer, then alInit.
    void open_synth(const SynthOptions& options = {});
    // A client record at `client` whose handler runs `handler` (returning
    // microseconds), added to the synthesizer.
    void add_client(uint32_t client, std::function<int32_t(uint32_t client)> handler);

    // One audio frame of `samples` output samples: the commands written.
    std::vector<audio_command> frame(int32_t samples);
    // Frames run through the microcode; the interleaved stereo output.
    std::vector<int16_t> render(int32_t frames, int32_t samples_per_frame);
    // A command list run through the microcode; the `samples` stereo samples
    // it left at `output`.
    std::vector<int16_t> run_commands(const std::vector<audio_command>& list, int32_t samples,
                                      uint32_t output = rig_output);

    // The updates waiting on the physical voice of `voice` (none without one).
    std::vector<VoiceUpdate> voice_updates(uint32_t voice) const;
    std::vector<PendingEvent> pending_events(uint32_t queue) const;
    std::vector<int16_t> pending_event_types(uint32_t queue) const;

    // Raw 16-bit samples at `address` (big-endian).
    void write_samples(uint32_t address, const std::vector<int16_t>& samples);
    // A bump allocator over the rig's data area, 16-byte aligned.
    uint32_t place(uint32_t bytes);

    mutable morvex::test::Rdram memory;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();
    uint32_t next_data = rig_data;
    // The DMA factory the synthesizer is given, and the callback it hands out.
    uint32_t dma_callback = 0;
    uint32_t dma_factory = 0;
};

} // namespace quellmar::test
