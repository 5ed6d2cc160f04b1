// The synthesizer: construction and wiring, the audio frame's chunks and
// client scheduling, voices, their take-over and the update pool.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio_rig.h"
#include "game_audio/functions.h"
#include "game_audio/memory_map.h"

namespace quellmar::test {
namespace {

using namespace quellmar::audio;

// Reads the rig's synthesizer and its linked lists directly from RDRAM.
class Synthesizer : public testing::Test, protected AudioRig {
protected:
    // There are two overloads so that the field's type picks the width and sign of the read.
    uint32_t synth(Field<uint32_t> f) { return read(rdram(), rig_synth, f); }
    int32_t synth(Field<int32_t> f) { return read(rdram(), rig_synth, f); }
    std::vector<uint32_t> list(uint32_t head) {
        std::vector<uint32_t> out;
        // Each node's first word is its next pointer, and the walk starts from the word at head.
        for (uint32_t v = memory.u32(head); v != 0; v = memory.u32(v)) out.push_back(v);
        return out;
    }
    std::vector<uint32_t> free_voices() { return list(rig_synth + audio_synth::freeList.offset); }
    std::vector<uint32_t> allocated_voices() { return list(rig_synth + audio_synth::allocList.offset); }
    std::vector<uint32_t> lame_voices() { return list(rig_synth + audio_synth::lameList.offset); }

    uint32_t new_voice() { return place(synth_voice::size); }
    uint32_t allocate(uint32_t voice, int16_t priority) {
        // Builds an 8-byte voice config that carries only the priority. alSynAllocVoice returns 1
        // when a physical voice was given and 0 when none was.
        const uint32_t config = place(8);
        write(rdram(), config, voice_config::priority, priority);
        return call(alSynAllocVoice, {rig_synth, voice, config});
    }
    uint32_t pvoice_of(uint32_t voice) { return read(rdram(), voice, synth_voice::pvoice); }
    // Mirrors a param_update record: type, due time, and two data words.
    struct Update {
        int16_t type;
        int32_t delta;
        uint32_t data, data2;
        bool operator==(const Update&) const = default;
    };
    std::vector<Update> updates_of(uint32_t pvoice) {
        std::vector<Update> out;
        const uint32_t mixer = pvoice + phys_voice::envmixer.offset;
        // Walks the pending updates of the physical voice's envmixer from its updates head.
        for (uint32_t u = read(rdram(), mixer, envmix_filter::updates); u != 0;
             u = read(rdram(), u, param_update::next)) {
            out.push_back({read(rdram(), u, param_update::type), read(rdram(), u, param_update::delta),
                           read(rdram(), u, param_update::data), read(rdram(), u, param_update::data2)});
        }
        return out;
    }
    size_t free_updates() {
        size_t n = 0;
        // Counts the records left in the synthesizer's free update pool.
        for (uint32_t u = synth(audio_synth::paramFree); u != 0; u = read(rdram(), u, param_update::next)) n++;
        return n;
    }
};

TEST_F(Synthesizer, ConstructionLaysOutTheHeapAndWiresTheTree) {
    open_synth({.voices = 3, .updates = 5});
    const uint32_t base = rig_heap_buffer;
    EXPECT_EQ(memory.u32(synth_ptr.address), rig_synth);
    // The heap is laid out in this order: the 32-byte output (save) filter, the aux bus with its
    // sources at base + 32, the main bus at base + 128, and then the voices.
    EXPECT_EQ(synth(audio_synth::outputFilter), base);
    EXPECT_EQ(synth(audio_synth::auxBus), base + 32);
    EXPECT_EQ(synth(audio_synth::mainBus), base + 32 + 80 + 16);
    EXPECT_EQ(synth(audio_synth::maxOutSamples), 160);
    EXPECT_EQ(synth(audio_synth::numPVoices), 3);
    const uint32_t main = synth(audio_synth::mainBus);
    const uint32_t aux = synth(audio_synth::auxBus);
    EXPECT_EQ(read(rdram(), synth(audio_synth::outputFilter), audio_filter::source), main);
    EXPECT_EQ(read(rdram(), main, bus_filter::source_count), 1);
    EXPECT_EQ(memory.u32(read(rdram(), main, bus_filter::sources)), aux);
    // The aux bus takes one source per physical voice. Each source is the voice's envmixer, which
    // pulls from its resampler, which pulls from its loader.
    EXPECT_EQ(read(rdram(), aux, bus_filter::source_count), 3);
    std::vector<uint32_t> pvoices;
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t pv = memory.u32(read(rdram(), aux, bus_filter::sources) + 4 * i) - phys_voice::envmixer.offset;
        pvoices.push_back(pv);
        EXPECT_EQ(read(rdram(), pv, phys_voice::channelKnob), pv + phys_voice::envmixer.offset);
        EXPECT_EQ(read(rdram(), pv + phys_voice::envmixer.offset, audio_filter::source),
                  pv + phys_voice::resampler.offset);
        EXPECT_EQ(read(rdram(), pv + phys_voice::resampler.offset, audio_filter::source),
                  pv + phys_voice::loader.offset);
        EXPECT_EQ(read(rdram(), pv + phys_voice::loader.offset, load_filter::dma), dma_callback);
    }
    EXPECT_EQ(pvoices[1] - pvoices[0], 220u) << "one array in order";
    // Physical voices are handed out from the free list in reverse order of the array.
    EXPECT_EQ(free_voices(), (std::vector<uint32_t>{pvoices[2], pvoices[1], pvoices[0]}));
    EXPECT_EQ(pvoices[0], base + 32 + 80 + 16 + 32 + 16) << "save, aux bus and sources, main bus and sources";
    EXPECT_EQ(free_updates(), 5u);
    // The free list starts at the pool's fifth 28-byte record and runs backwards. So paramFree
    // minus 4 × 28 is the pool's start.
    EXPECT_EQ(read(rdram(), synth(audio_synth::paramFree), param_update::next) + 28, synth(audio_synth::paramFree))
        << "the last record is handed out first";
    const uint32_t pool = synth(audio_synth::paramFree) - 4 * 28;
    EXPECT_EQ(pool, pvoices[0] + 672 + 3 * (32 + 32 + 32 + 80)) << "the voices' filter states come before the pool";
    EXPECT_EQ(memory.u32(rig_heap + 4), pool + 144) << "the update pool is the last allocation";

    call(alInit, {0x80390800u, rig_config});
    // alInit is called again with another synthesizer address, and the first synthesizer stays in
    // place.
    EXPECT_EQ(memory.u32(synth_ptr.address), rig_synth) << "a second alInit does nothing";
    add_client(place(20), [](uint32_t) { return 1000; });
    // alClose clears the global pointer and the client list head, even with a client added.
    call(alClose, {rig_synth});
    EXPECT_EQ(memory.u32(synth_ptr.address), 0u);
    EXPECT_EQ(synth(audio_synth::head), 0u);
}

// Each chunk: the segment, then the tree bottom-up: the main bus clears the dry
// buffers and pulls the aux bus, which clears the wet ones (idle voices add
// nothing), the wet buffers are mixed into the dry ones, and the save filter
// interleaves and stores them.
std::vector<audio_command> bus_chunk(uint32_t n, uint32_t output) {
    // For n samples each buffer command carries 2 n bytes and the mix commands carry 2 n or 4 n.
    // The last command takes the output address.
    return {
        {0x07000000, 0},     {0x02000440, 2 * n},      {0x02000580, 2 * n},      {0x020006C0, 2 * n},
        {0x02000800, 2 * n}, {0x08000000, 2 * n},      {0x0C007FFF, 0x06C00440}, {0x0C007FFF, 0x08000580},
        {0x08000000, 2 * n}, {0x0D000000, 0x04400580}, {0x08000000, 4 * n},      {0x06000000, output},
    };
}

// Compares both words of a command, so that lists from different frames can be checked entry by
// entry.
bool operator==(const audio_command& a, const audio_command& b) { return a.w0 == b.w0 && a.w1 == b.w1; }

TEST_F(Synthesizer, AFrameIsPulledInChunksOfAtMost160Samples) {
    open_synth({.voices = 2});
    add_client(place(20), [](uint32_t) { return 100000; });
    std::vector<audio_command> expected = bus_chunk(160, rig_output_physical);
    // The second chunk writes 160 samples × 4 bytes = 640 bytes past the first chunk's output.
    const std::vector<audio_command> second = bus_chunk(32, rig_output_physical + 640);
    expected.insert(expected.end(), second.begin(), second.end());
    const std::vector<audio_command> list = frame(192);
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < list.size(); i++) {
        EXPECT_TRUE(list[i] == expected[i]) << i << ": " << std::hex << list[i].w0 << " " << list[i].w1;
    }
    EXPECT_EQ(synth(audio_synth::curSamples), 192);
    // 100 samples fit in one chunk of 12 commands.
    EXPECT_EQ(frame(100).size(), 12u) << "one chunk";
}

TEST_F(Synthesizer, AFrameWithoutClientsWritesNothingAndKeepsTheClock) {
    open_synth();
    memory.set_u32(rig_command_count, 99);
    EXPECT_TRUE(frame(184).empty());
    // With no clients the frame writes no commands and resets the count from 99 to 0, and
    // curSamples stays at 0.
    EXPECT_EQ(memory.u32(rig_command_count), 0u);
    EXPECT_EQ(synth(audio_synth::curSamples), 0);
}

TEST_F(Synthesizer, ClientsAreCalledInTimeOrderTheNewestFirstOnATie) {
    open_synth();
    std::vector<std::string> calls;
    const auto client = [&](const char* name, int32_t period) {
        return [&calls, name, period, this](uint32_t) {
            calls.push_back(std::string(name) + "@" + std::to_string(synth(audio_synth::paramSamples)));
            return period;
        };
    };
    const uint32_t a = place(20), b = place(20);
    // B was added last, so it is called before A at the tie at 0. B's period of 160 samples puts
    // its next call at 160, which is inside the first 184-sample frame.
    add_client(a, client("A", 10000)); // 320 samples at 32 kHz
    add_client(b, client("B", 5010));  // 160.32: 160 samples
    frame(184);
    EXPECT_EQ(calls, (std::vector<std::string>{"B@0", "A@0", "B@160"}));
    calls.clear();
    frame(184);
    // The second frame ends at 368, which covers the calls at 320. A's next due time is then 320 +
    // 320 = 640.
    EXPECT_EQ(calls, (std::vector<std::string>{"B@320", "A@320"}));
    EXPECT_EQ(synth(audio_synth::paramSamples), 480) << "the next client's time, unrounded";
    EXPECT_EQ(read(rdram(), a, synth_client::samplesLeft), 640);
}

TEST_F(Synthesizer, AHandlerIsDueAtItsOwnTimeRoundedDownToSixteenSamples) {
    open_synth();
    std::vector<int32_t> seen;
    add_client(place(20), [&](uint32_t) {
        seen.push_back(synth(audio_synth::paramSamples));
        return 1000 * 37 / 32; // 37 samples
    });
    frame(120);
    // Due times are rounded down to 16 samples: 37 becomes 32, 74 becomes 64, and 111 becomes 96,
    // and all four fall within the 120-sample frame.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 32, 64, 96})) << "due at 0, 37, 74, 111";
}

TEST_F(Synthesizer, TheSampleClockWrapsAroundWithoutLosingItsClients) {
    open_synth();
    int calls = 0;
    const uint32_t client = place(synth_client::size);
    add_client(client, [&](uint32_t) {
        calls++;
        return 5000; // 160 samples
    });
    // Four frames of 160 samples carry both clocks past 0x7FFFFFFF. The client is still called
    // once per frame, and curSamples keeps the wrapped value.
    write(rdram(), rig_synth, audio_synth::curSamples, 0x7FFFFF00);
    write(rdram(), client, synth_client::samplesLeft, 0x7FFFFF00);
    for (int f = 0; f < 4; f++) frame(160);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(synth(audio_synth::curSamples), static_cast<int32_t>(0x7FFFFF00u + 640));
}

TEST_F(Synthesizer, AnEmptyFrameStillCallsOverdueClientsAndCollectsLameVoices) {
    open_synth({.voices = 2});
    int calls = 0;
    const uint32_t client = place(20);
    add_client(client, [&](uint32_t) {
        calls++;
        return 100000;
    });
    const uint32_t voice = new_voice();
    ASSERT_EQ(allocate(voice, 5), 1u);
    const uint32_t pv = pvoice_of(voice);
    call(alSynFreeVoice, {rig_synth, voice});
    EXPECT_EQ(lame_voices(), std::vector<uint32_t>{pv}) << "offset 0: released at once";
    // An overdue client is called even by a frame of 0 samples, and that frame also moves the lame
    // voice back to the front of the free list.
    write(rdram(), client, synth_client::samplesLeft, -5);
    EXPECT_TRUE(frame(0).empty());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(lame_voices().empty());
    EXPECT_EQ(free_voices().front(), pv);
}

TEST_F(Synthesizer, CentsBecomeRatiosThroughTheGamesOneCentFactors) {
    EXPECT_EQ(call_f32(alCents2Ratio, {0}), 1.0f);
    EXPECT_EQ(call_f32(alCents2Ratio, {1}), AudioConstants{}.cent_up);
    // One cent each way gives exactly the constants; larger values are checked to within 1e-4 of
    // the ratio.
    EXPECT_EQ(call_f32(alCents2Ratio, {static_cast<uint32_t>(-1)}), AudioConstants{}.cent_down);
    const struct {
        int32_t cents;
        double ratio;
    } cases[] = {{1200, 2.0}, {-1200, 0.5}, {100, 1.0594630943592953}, {-700, 0.6674199270850172}, {2400, 4.0}};
    for (auto c : cases) {
        EXPECT_NEAR(call_f32(alCents2Ratio, {static_cast<uint32_t>(c.cents)}), c.ratio, c.ratio * 1e-4) << c.cents;
    }
}

TEST_F(Synthesizer, TimesBecomeSamplesRoundedDownToSixteen) {
    open_synth();
    const struct {
        int32_t micros;
        uint32_t samples;
    } cases[] = {{1000, 32}, {400, 0}, {1500, 48}, {984, 16}, {1015, 32}, {0, 0}, {1000000, 32000}};
    for (auto c : cases) {
        EXPECT_EQ(call(_timeToSamples, {rig_synth, static_cast<uint32_t>(c.micros)}), c.samples) << c.micros;
    }
}

TEST_F(Synthesizer, VoicesAreTakenOverFromTheOldestOfTheLowestPriority) {
    open_synth({.voices = 2});
    // Updates are stamped with paramSamples, here 96.
    write(rdram(), rig_synth, audio_synth::paramSamples, 96);
    const uint32_t v1 = new_voice(), v2 = new_voice(), v3 = new_voice(), v4 = new_voice(), v5 = new_voice();
    EXPECT_EQ(allocate(v1, 5), 1u);
    EXPECT_EQ(allocate(v2, 5), 1u);
    const uint32_t p1 = pvoice_of(v1), p2 = pvoice_of(v2);
    // The allocated list holds the newest voice first.
    EXPECT_EQ(allocated_voices(), (std::vector<uint32_t>{p2, p1}));
    EXPECT_EQ(allocate(v3, 4), 0u) << "lower than every voice in use";
    EXPECT_EQ(pvoice_of(v3), 0u);

    EXPECT_EQ(allocate(v3, 5), 1u);
    EXPECT_EQ(pvoice_of(v3), p1) << "the oldest of equal priority";
    EXPECT_EQ(pvoice_of(v1), 0u);
    // Takeover gives the voice an offset of 512. The old sound gets a volume update to 0 at 96,
    // then a stop at 96 + 512 = 608.
    EXPECT_EQ(read(rdram(), p1, phys_voice::offset), 512);
    EXPECT_EQ(read(rdram(), p1, phys_voice::vvoice), v3);
    EXPECT_EQ(updates_of(p1), (std::vector<Update>{{11, 96, 0, 448}, {15, 96 + 512, 0, 0}}))
        << "the old sound fades, then stops";

    EXPECT_EQ(allocate(v4, 9), 1u);
    EXPECT_EQ(pvoice_of(v4), p2) << "the only voice not already being taken over";
    EXPECT_EQ(allocate(v5, 9), 0u) << "every voice in use is being taken over";

    call(alSynSetVol, {rig_synth, v4, 1000, 1000});
    // v4's volume update is delayed by the takeover's 512 samples, to 608, and its
    // 1000-microsecond ramp becomes 32 samples.
    EXPECT_EQ(updates_of(p2).back(), (Update{11, 96 + 512, 1000, 32})) << "the new owner's updates wait 512 samples";
    call(alSynFreeVoice, {rig_synth, v3});
    // Freeing a voice that is being taken over queues a type 0 update carrying the physical voice
    // at 608. It does not put the voice on the lame list.
    EXPECT_EQ(updates_of(p1).back(), (Update{0, 96 + 512, p1, 0})) << "freed when the take-over's time comes";
    EXPECT_EQ(pvoice_of(v3), 0u);
    EXPECT_TRUE(lame_voices().empty());
    call(alSynFreeVoice, {rig_synth, v1});
    call(alSynSetPan, {rig_synth, v1, 30});
    // v1 lost its physical voice in the takeover, so its pan changes nothing.
    EXPECT_EQ(updates_of(p1).size(), 3u) << "a voice without a physical voice changes nothing";
}

TEST_F(Synthesizer, UpdatesCarryTheirTypesAndValues) {
    open_synth({.voices = 1});
    write(rdram(), rig_synth, audio_synth::paramSamples, 48);
    const uint32_t voice = new_voice();
    const uint32_t config = place(8);
    write(rdram(), config, voice_config::priority, 5);
    write(rdram(), config, voice_config::unityPitch, 1);
    call(alSynAllocVoice, {rig_synth, voice, config});
    const uint32_t pv = pvoice_of(voice);
    const uint32_t wave = place(20);
    call(alSynStartVoice, {rig_synth, voice, wave});
    call(alSynSetPitch, {rig_synth, voice, std::bit_cast<uint32_t>(1.5f)});
    call(alSynSetPan, {rig_synth, voice, 0x1FF});
    call(alSynSetFXMix, {rig_synth, voice, 200});
    call(alSynSetVol, {rig_synth, voice, 0xFFFF8000u, 2000});
    call(alSynStopVoice, {rig_synth, voice});
    call(alSynStartVoiceParams, {rig_synth, voice, wave, std::bit_cast<uint32_t>(0.75f), 0x1234, 100, 20, 3000});
    // Pan 0x1FF arrives as 0xFF. The 2000-microsecond ramp becomes 64 samples. The last update
    // packs 0x1234 into the top half of its second word, followed by 100 (0x64) and 20 (0x14).
    EXPECT_EQ(updates_of(pv), (std::vector<Update>{{14, 48, wave, 0},
                                                   {7, 48, std::bit_cast<uint32_t>(1.5f), 0},
                                                   {12, 48, 0xFF, 0},
                                                   {16, 48, 200, 0},
                                                   {11, 48, 0xFFFF8000u, 64},
                                                   {15, 48, 0, 0},
                                                   {13, 48, std::bit_cast<uint32_t>(0.75f), 0x12346414}}));
    const uint32_t start = read(rdram(), pv + phys_voice::envmixer.offset, envmix_filter::updates_tail);
    EXPECT_EQ(read(rdram(), start, param_update::unityPitch), 1);
    // The start update keeps unityPitch from the config and the wave table. Its ramp is 3000
    // microseconds, or 96 samples.
    EXPECT_EQ(read(rdram(), start, param_update::ramp), 96);
    EXPECT_EQ(read(rdram(), start, param_update::waveTable), wave);
    call(alSynSetPriority, {rig_synth, voice, 7});
    EXPECT_EQ(read(rdram(), voice, synth_voice::priority), 7);
}

TEST_F(Synthesizer, AnEmptyUpdatePoolLeavesOperationsWithoutEffect) {
    open_synth({.voices = 1, .updates = 2});
    const uint32_t v1 = new_voice(), v2 = new_voice();
    allocate(v1, 5);
    ASSERT_EQ(allocate(v2, 5), 1u);
    // The two-record pool was used up by the takeover's fade and stop.
    EXPECT_EQ(free_updates(), 0u) << "the take-over used both records";
    const uint32_t pv = pvoice_of(v2);
    call(alSynSetVol, {rig_synth, v2, 100, 0});
    // With no free record, the volume change adds no update.
    EXPECT_EQ(updates_of(pv).size(), 2u);
    call(alSynFreeVoice, {rig_synth, v2});
    EXPECT_EQ(pvoice_of(v2), pv) << "without a record the voice keeps its physical voice";
}

} // namespace
} // namespace quellmar::test
