/*
 * The audio library's numeric constants and the audio image's records are written into a test
 * RDRAM at the addresses of the game_audio memory map. quarter_sine supplies the default pan gain
 * curve. install_audio_constants writes the tables and scale factors the audio code reads.
 * install_audio_image sets the output, player and sequence pointers, default volumes and one
 * effect preset through write_fx_preset.
 */
#include "game_test/audio_data.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "game_audio/memory_map.h"

namespace quellmar::test {

// Gain i is lround(32767 * cos(i / 127 * pi / 2)), so entry 0 is 32767 and entry 127 is 0.
std::array<int16_t, 128> AudioConstants::quarter_sine() {
    std::array<int16_t, 128> gains{};
    for (int i = 0; i < 128; i++) {
        gains[i] = static_cast<int16_t>(std::lround(32767.0 * std::cos(i / 127.0 * std::numbers::pi / 2.0)));
    }
    return gains;
}

void install_audio_constants(morvex::test::Rdram& memory, const AudioConstants& c) {
    // Both helpers store the IEEE bit pattern, 8 bytes for a double and 4 for a float, at the
    // global's address.
    const auto f64 = [&](Global<double> g, double value) { memory.set_u64(g.address, std::bit_cast<uint64_t>(value)); };
    const auto f32 = [&](Global<float> g, float value) { memory.set_u32(g.address, std::bit_cast<uint32_t>(value)); };
    for (uint32_t i = 0; i < 128; i++) {
        memory.set_u16(audio::pan_gains[i].address, static_cast<uint16_t>(c.pan_gains[i]));
    }
    for (uint32_t i = 0; i < 8; i++) {
        // Entry i is log2((8 + i) / 16): i = 0 gives -1, and i = 7 gives log2(15/16), about
        // -0.093.
        memory.set_u64(audio::ramp_log_table[i].address, std::bit_cast<uint64_t>(std::log2((8.0 + i) / 16.0)));
    }
    f64(audio::ramp_log_scale, std::log(2.0));
    f64(audio::ramp_fraction_scale, 65536.0);
    for (Global<double> scale : {audio::synth_sample_scale, audio::synth_client_time_scale,
                                 audio::seq_sec_to_ticks_scale, audio::seq_ticks_to_sec_scale}) {
        // All four synth and sequence time scales take the same microseconds value.
        f64(scale, c.microseconds);
    }
    f32(audio::cent_up, c.cent_up);
    f32(audio::cent_down, c.cent_down);
    f64(audio::resample_max_ratio, c.resample_max_ratio);
    f32(audio::resample_ratio_clamp, c.resample_ratio_clamp);
    f64(audio::sndp_longest_time, c.longest_time);
    f64(audio::sndp_lowest_pitch, c.lowest_pitch);
    f32(audio::sndp_pitch_floor, c.pitch_floor);
    f32(audio::fx_rate_divisor, c.fx_rate_divisor);
    f64(audio::fx_depth_divisor, c.fx_depth_divisor);
    // The effect parameter divisors reuse the effect divisors' values.
    f32(audio::fx_param_rate_divisor, c.fx_rate_divisor);
    f64(audio::fx_param_depth_divisor, c.fx_depth_divisor);
    f32(audio::seqp_default_tempo, c.default_tempo);
}

void write_fx_preset(morvex::test::Rdram& memory, uint32_t address, std::span<const int32_t> words) {
    for (size_t i = 0; i < words.size(); i++) {
        memory.set_u32(address + 4 * static_cast<uint32_t>(i), static_cast<uint32_t>(words[i]));
    }
}

void install_audio_image(morvex::test::Rdram& memory, const AudioImageRecords& records) {
    memory.set_u32(audio::audio_output_config_ptr.address, records.output_config);
    memory.set_u32(audio::music_player_ptr.address, records.music_player);
    memory.set_u32(audio::music_seq_ptr.address, records.music_reader);
    memory.set_u32(audio::sound_volume_default.address, 0x7FFF);
    memory.set_u32(audio::music_volume_default.address, 0x7FFF);
    // Ten 32-bit words, stored 4 bytes apart from the preset's address.
    const int32_t reverb[] = {1, 1000, 0, 400, 0, 0, 0, 0, 0, 0};
    write_fx_preset(memory, audio::fx_preset_1.address, reverb);
}

} // namespace quellmar::test
