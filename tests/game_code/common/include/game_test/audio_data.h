#pragma once
// The initialised data the game's audio library reads, written into a test's
// RDRAM. The game takes these from the user's ROM; tests use the values the
// library's arithmetic is built around (microseconds, the cent, ln 2, the
// base-2 logarithms of the ramp table), so results can be checked by hand.

#include <array>
#include <cstdint>
#include <span>

#include "morvex_test/guest_memory.h"

namespace quellmar::test {

struct AudioConstants {
    // Gains by pan or effect amount: a quarter sine from full (0) to silent (127).
    std::array<int16_t, 128> pan_gains = quarter_sine();
    double microseconds = 1000000.0; // time scales of the players, the synthesizer and the sequence reader
    float cent_up = 1.000577789506554859f;
    float cent_down = 0.999422543632338630f;
    double resample_max_ratio = 1.99996;
    float resample_ratio_clamp = 1.99996f;
    double longest_time = 2147483647.0;
    double lowest_pitch = 1.0 / 32768.0;
    float pitch_floor = 1.0f / 32768.0f;
    float fx_rate_divisor = 1000.0f;
    double fx_depth_divisor = 1000.0;
    float default_tempo = 500000.0f; // microseconds per quarter note

    static std::array<int16_t, 128> quarter_sine();
};

void install_audio_constants(morvex::test::Rdram& memory, const AudioConstants& constants = {});

// An effect preset in the game's word format, at the address of the table an
// effect type selects (or any other address, for a custom preset).
void write_fx_preset(morvex::test::Rdram& memory, uint32_t address, std::span<const int32_t> words);

// Where a game image places the records the audio service finds through
// pointers of its data.
struct AudioImageRecords {
    uint32_t output_config = 0;
    uint32_t music_player = 0;
    uint32_t music_reader = 0;
};

// The audio service's part of the game image: the pointers to its records,
// full default volumes, and a first reverb preset of one silent section on a
// 1000-sample line (so the output holds the voices alone).
void install_audio_image(morvex::test::Rdram& memory, const AudioImageRecords& records);

} // namespace quellmar::test
