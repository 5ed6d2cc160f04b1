// The game's sound commands: a bank's sounds attached to one of three
// channels, and sounds played, stopped, panned and set in volume by their
// index in the bank. Commands on a channel without a bank or with an index
// outside the attached sounds do nothing.

#include <algorithm>

#include "audio_service.h"
#include "game_audio/functions.h"
#include "game_kernel/memory_map.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

constexpr uint8_t left_side_pan = 20;
constexpr uint8_t right_side_pan = 100;

// Channels above 1 are the system channel.
uint32_t channel_of(uint32_t channel) { return channel < 2 ? channel : system_channel; }

bool attached(uint8_t* rdram, uint32_t channel, int32_t index) {
    return index >= 0 && index < attached_sounds(rdram, channel);
}

// Runs `operation` on the channel's player for each attached sound, the last
// first.
template <typename Operation>
void for_each_sound(uint8_t* rdram, morvex_context* ctx, uint32_t channel, Operation operation) {
    for (int32_t i = attached_sounds(rdram, channel) - 1; i >= 0; i--) {
        operation(select_sound(rdram, ctx, channel, i));
    }
}

// A player side's pan follows which way its controls are mirrored.
void follow_mirror(uint8_t* rdram, morvex_context* ctx, uint32_t channel) {
    const uint32_t record = kernel::controller_records.address + channel * kernel::controller_record::size;
    const uint8_t mirror = read(rdram, record, kernel::controller_record::mirror);
    if (mirror != read(rdram, side_mirror[channel])) {
        write(rdram, side_mirror[channel], mirror);
        call_game(rdram, ctx, sound_set_pan, channel, mirror == 0 ? right_side_pan : left_side_pan);
    }
}

// The first instrument of a patched bank file's first bank, or 0 when the
// file has none (or was not a bank file the library reads).
uint32_t first_instrument(uint8_t* rdram, uint32_t file) {
    if (read(rdram, file, bank_file::revision) != bank_revision || read(rdram, file, bank_file::bankCount) <= 0) {
        return 0;
    }
    const uint32_t bank = read_u32(rdram, pointer_entry(file, bank_file_banks, 0));
    if (bank == 0 || read(rdram, bank, sound_bank::instCount) <= 0) {
        return 0;
    }
    return read_u32(rdram, pointer_entry(bank, sound_bank_instruments, 0));
}

} // namespace

namespace quellmar::audio {

uint32_t select_sound(uint8_t* rdram, morvex_context* ctx, uint32_t channel, int32_t index) {
    const uint32_t player = sound_player_of(channel);
    write(rdram, current_sound_player, player);
    call_game(rdram, ctx, alSndpSetSound, player, static_cast<uint32_t>(int32_t{sound_id(rdram, channel, index)}));
    return player;
}

} // namespace quellmar::audio

// sound_play(channel, index): a busy player is stopped and the sound queued;
// the task submission retries it until the player has come to a stop.
extern "C" void sound_play(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t channel = channel_of(a0(ctx));
    const int32_t index = static_cast<int32_t>(a1(ctx));
    if (!attached(rdram, channel, index)) {
        return;
    }
    if (channel != system_channel) {
        follow_mirror(rdram, ctx, channel);
    }
    const uint32_t player = select_sound(rdram, ctx, channel, index);
    if (call_game(rdram, ctx, alSndpGetState, player) != 0) {
        call_game(rdram, ctx, alSndpStop, player);
        write(rdram, queued_sounds[channel], index);
    } else {
        call_game(rdram, ctx, alSndpPlay, player);
        write(rdram, queued_sounds[channel], -1);
        write(rdram, sound_on, 1);
    }
}

// sound_stop_one(channel, index).
extern "C" void sound_stop_one(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t channel = channel_of(a0(ctx));
    const int32_t index = static_cast<int32_t>(a1(ctx));
    if (!attached(rdram, channel, index)) {
        return;
    }
    const uint32_t player = select_sound(rdram, ctx, channel, index);
    if (call_game(rdram, ctx, alSndpGetState, player) != 0) {
        call_game(rdram, ctx, alSndpStop, player);
    }
    write(rdram, sound_on, 1);
}

// sound_stop(channel): every sound of the channel; there is no channel above 2.
extern "C" void sound_stop(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t channel = a0(ctx);
    if (channel >= sound_channels) {
        return;
    }
    for_each_sound(rdram, ctx, channel, [&](uint32_t player) {
        call_game(rdram, ctx, alSndpStop, player);
        write(rdram, stop_request_count, read(rdram, stop_request_count) + 1);
    });
}

extern "C" void sound_stop_all(uint8_t* rdram, morvex_context* ctx) {
    if (read(rdram, sound_on) == 0) {
        return;
    }
    for (uint32_t c = 0; c < sound_channels; c++) {
        call_game(rdram, ctx, sound_stop, c);
    }
}

// sound_set_pan(channel, pan): not while the option turns panning off or the
// win message holds the sides at the centre.
extern "C" void sound_set_pan(uint8_t* rdram, morvex_context* ctx) {
    if (read(rdram, pan_disabled) != 0 || read(rdram, pan_frozen) != 0) {
        return;
    }
    const uint32_t channel = std::min(a0(ctx), system_channel);
    const uint32_t pan = a1(ctx) & 0xFF;
    for_each_sound(rdram, ctx, channel, [&](uint32_t player) { call_game(rdram, ctx, alSndpSetPan, player, pan); });
}

// sound_set_volume(channel, s16 volume).
extern "C" void sound_set_volume(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t channel = channel_of(a0(ctx));
    const uint32_t volume = static_cast<uint32_t>(int32_t{static_cast<int16_t>(a1(ctx))});
    for_each_sound(rdram, ctx, channel, [&](uint32_t player) { call_game(rdram, ctx, alSndpSetVol, player, volume); });
}

// sound_init_player(bank file, wave-table base, channel): the sounds of the
// bank's first instrument get slots in the channel's player, at the effects
// volume. The id table holds 30 sounds, so an instrument with more has only
// its first 30 attached. When a sound finds no slot, the channel's count is
// -1 and none of its sounds can be used.
extern "C" void sound_init_player(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t file = a0(ctx);
    const uint32_t base = a1(ctx);
    if (base == 0) {
        return;
    }
    const uint32_t channel = channel_of(a2(ctx));
    const uint32_t table = read(rdram, sound_id_tables[channel]);
    call_game(rdram, ctx, alBnkfNew, file, base);
    const uint32_t inst = first_instrument(rdram, file);
    const int32_t count = inst != 0 ? read(rdram, inst, instrument::soundCount) : -1;
    const uint32_t player = sound_player_of(channel);
    write(rdram, current_sound_player, player);
    const int32_t sounds = std::clamp(count, 0, id_table_sounds);
    int32_t ok = 0;
    for (int32_t k = 0; k < sounds; k++) {
        const uint32_t sound = read_u32(rdram, pointer_entry(inst, instrument_sounds, k));
        const int32_t id = static_cast<int32_t>(call_game(rdram, ctx, alSndpAllocate, player, sound));
        write_u16(rdram, table + 2 * static_cast<uint32_t>(k), static_cast<uint16_t>(id));
        if (id != -1) {
            call_game(rdram, ctx, alSndpSetSound, player, static_cast<uint32_t>(id));
            call_game(rdram, ctx, alSndpSetVol, player,
                      static_cast<uint32_t>(int32_t{static_cast<int16_t>(read(rdram, sound_volume_default))}));
            ok++;
        }
    }
    if (count >= 0 && ok == sounds) {
        write(rdram, sound_counts[channel], static_cast<int8_t>(sounds));
        write(rdram, sound_on, 1);
        write(rdram, sound_volume, read(rdram, sound_volume_default));
    } else {
        write(rdram, sound_counts[channel], -1);
    }
}

extern "C" void func_80021D30(uint8_t* rdram, morvex_context*) { write(rdram, pan_frozen, 0); }
