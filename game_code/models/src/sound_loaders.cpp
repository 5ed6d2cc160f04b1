// Loaders of the sound files: the music sequence and its wave table, the
// sound wave tables of the three channels, and the bank files, which are
// copied into the audio code's own buffers (their entries then freed).

#include <algorithm>

#include "asset_loading.h"
#include "game_audio/functions.h"
#include "game_audio/memory_map.h"
#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_models/unlisted_functions.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr uint32_t system_channel = 2;
constexpr uint32_t loop_forever = 0xFFFFFFFFu;
constexpr uint32_t end_of_track = 0xFFFFFFFFu;
// The wave table of the voice sounds lies at a fixed cartridge offset.
constexpr uint32_t voice_wave_table = 0x7DE880;
// The first bank of a bank file follows its revision and bank-count halves.
constexpr uint32_t first_bank = 4;

// The audio code's fixed buffers for bank files.
constexpr uint32_t sound_bank_bytes = 5632;
constexpr uint32_t music_bank_bytes = 2048;

uint32_t channel_of_tag(uint16_t tag) { return std::min<uint32_t>(tag, system_channel); }

// The entry's data copied into a fixed buffer of `capacity` bytes and the entry
// freed (the copy is what the audio code keeps). A file larger than the buffer
// is not copied (the game would write past it): false, with a warning.
bool copy_out(uint8_t* rdram, morvex_context* ctx, uint32_t entry, uint32_t buffer, uint32_t capacity) {
    const uint32_t size = read(rdram, entry, asset_entry::unpacked_size);
    const bool fits = size <= capacity;
    if (fits) {
        call_game(rdram, ctx, mem_move, buffer, read(rdram, entry, asset_entry::data), size);
    } else {
        warn_about_file(rdram, "Bank file larger than its buffer; not loaded", entry + asset_entry::name.offset);
    }
    call_game(rdram, ctx, asset_free, entry);
    return fits;
}

} // namespace

// asset_load_seq(entry): the music sequence set up on the loaded data, looped
// for ever between a start marker and one at the end of the track.
extern "C" void asset_load_seq(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = a0(ctx);
    const uint32_t data = read(rdram, entry, asset_entry::data);
    if (data == 0) {
        return;
    }
    const uint32_t size = read(rdram, entry, asset_entry::unpacked_size);
    const uint32_t sequence = read(rdram, audio::music_seq_ptr);
    const uint32_t player = read(rdram, audio::music_player_ptr);
    write(rdram, audio::music_seq_size, static_cast<int32_t>(size));
    write(rdram, audio::music_seq_data, data);
    call_game(rdram, ctx, alSeqNew, sequence, data, size);
    call_game(rdram, ctx, alSeqNewMarker, sequence, audio::music_loop_start.address, 0);
    call_game(rdram, ctx, alSeqNewMarker, sequence, audio::music_loop_end.address, end_of_track);
    call_game(rdram, ctx, alSeqpLoop, player, audio::music_loop_start.address, audio::music_loop_end.address,
              loop_forever);
    call_game(rdram, ctx, alSeqpSetBank, player, read_u32(rdram, read(rdram, audio::music_bank_buffer) + first_bank));
    call_game(rdram, ctx, alSeqpSetSeq, player, sequence);
    const int32_t volume = read(rdram, audio::music_volume_default);
    call_game(rdram, ctx, alSeqpSetVol, player, static_cast<uint32_t>(static_cast<int16_t>(volume)));
    write(rdram, audio::music_on, 1);
    write(rdram, audio::music_volume, volume);
}

// asset_load_tbl(entry): the music bank file patched onto the loaded wave table.
extern "C" void asset_load_tbl(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t data = read(rdram, a0(ctx), asset_entry::data);
    if (data != 0) {
        call_game(rdram, ctx, alBnkfNew, read(rdram, audio::music_bank_buffer), data);
    }
}

// asset_load_sfx(entry): the channel's sound player set up on the loaded wave
// table; the channel is the tag (2 for tags from 2 up).
extern "C" void asset_load_sfx(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = a0(ctx);
    const uint32_t data = read(rdram, entry, asset_entry::data);
    if (data == 0) {
        return;
    }
    const uint32_t channel = channel_of_tag(read(rdram, entry, asset_entry::tag));
    call_game(rdram, ctx, sound_init_player, read(rdram, audio::sound_bank_buffers[channel]), data, channel);
}

// asset_load_vox(entry): the voice bank file copied into the system channel's
// buffer and its sounds set up on the fixed voice wave table.
extern "C" void asset_load_vox(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = a0(ctx);
    call_game(rdram, ctx, asset_read, entry);
    if (read(rdram, entry, asset_entry::data) == 0) {
        return;
    }
    const uint32_t buffer = read(rdram, audio::sound_bank_buffers[system_channel]);
    if (copy_out(rdram, ctx, entry, buffer, sound_bank_bytes)) {
        write(rdram, audio::sound_bank_loaded[system_channel], 1);
        call_game(rdram, ctx, sound_init_player, buffer, voice_wave_table, system_channel);
    }
}

// asset_load_ctl(entry): the music bank file copied into its buffer.
extern "C" void asset_load_ctl(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = a0(ctx);
    call_game(rdram, ctx, asset_read, entry);
    if (read(rdram, entry, asset_entry::data) == 0) {
        return;
    }
    const uint32_t size = read(rdram, entry, asset_entry::unpacked_size);
    if (size <= music_bank_bytes) {
        write(rdram, audio::music_bank_size, static_cast<int32_t>(size));
    }
    copy_out(rdram, ctx, entry, read(rdram, audio::music_bank_buffer), music_bank_bytes);
}

// asset_load_sfb(entry): a channel's bank file copied into the channel's
// buffer (the channel is the tag, 2 for tags from 2 up).
extern "C" void asset_load_sfb(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = a0(ctx);
    const uint32_t channel = channel_of_tag(read(rdram, entry, asset_entry::tag));
    call_game(rdram, ctx, asset_read, entry);
    if (read(rdram, entry, asset_entry::data) == 0) {
        return;
    }
    if (copy_out(rdram, ctx, entry, read(rdram, audio::sound_bank_buffers[channel]), sound_bank_bytes)) {
        write(rdram, audio::sound_bank_loaded[channel], 1);
    }
}
