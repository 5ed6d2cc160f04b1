// The MIDI sequence reader: one track of a format-0 standard MIDI file, read
// event by event for the sequence player, with markers that save and restore
// its place for looping.

#include "audio_library.h"
#include "game_audio/functions.h"
#include "game_common/numeric.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

constexpr uint32_t chunk_header = 0x4D546864; // "MThd"
constexpr uint32_t chunk_track = 0x4D54726B;  // "MTrk"
constexpr uint8_t meta_end = 0x2F;

uint8_t next_byte(uint8_t* rdram, uint32_t seq) {
    const uint32_t at = read(rdram, seq, seq_reader::curPtr);
    write(rdram, seq, seq_reader::curPtr, at + 1);
    return read_u8(rdram, at);
}

struct Place {
    uint32_t cur_ptr;
    int32_t last_ticks;
    int16_t last_status;
};

Place place_of(uint8_t* rdram, uint32_t seq) {
    return {read(rdram, seq, seq_reader::curPtr), read(rdram, seq, seq_reader::lastTicks),
            read(rdram, seq, seq_reader::lastStatus)};
}

void move_to(uint8_t* rdram, uint32_t seq, const Place& place) {
    write(rdram, seq, seq_reader::curPtr, place.cur_ptr);
    write(rdram, seq, seq_reader::lastTicks, place.last_ticks);
    write(rdram, seq, seq_reader::lastStatus, place.last_status);
}

void write_marker(uint8_t* rdram, uint32_t marker, const Place& place, int32_t cur_ticks) {
    write(rdram, marker, seq_marker::curPtr, place.cur_ptr);
    write(rdram, marker, seq_marker::lastTicks, place.last_ticks);
    write(rdram, marker, seq_marker::curTicks, cur_ticks);
    write(rdram, marker, seq_marker::lastStatus, place.last_status);
}

} // namespace

extern "C" void read32(uint8_t* rdram, morvex_context* ctx) {
    uint32_t value = 0;
    for (int i = 0; i < 4; i++) {
        value = (value << 8) | next_byte(rdram, a0(ctx));
    }
    return_u32(ctx, value);
}

extern "C" void read16(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t high = next_byte(rdram, a0(ctx));
    const uint32_t low = next_byte(rdram, a0(ctx));
    return_s32(ctx, static_cast<int16_t>((high << 8) | low));
}

// Inline in its callers.
extern "C" void read8(uint8_t*, morvex_context*) {}

// Seven bits a byte, most significant first; bit 7 set on every byte but the last.
extern "C" void readVarLen(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t seq = a0(ctx);
    uint32_t value = 0;
    uint8_t byte = 0;
    do {
        byte = next_byte(rdram, seq);
        value = (value << 7) | (byte & 0x7F);
    } while (byte & 0x80);
    return_u32(ctx, value);
}

// alSeqNew(reader, data, length): checks the header field by field and stops at
// the first mismatch, leaving the track start unset.
extern "C" void alSeqNew(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t seq = a0(ctx);
    write(rdram, seq, seq_reader::base, a1(ctx));
    write(rdram, seq, seq_reader::len, static_cast<int32_t>(a2(ctx)));
    write(rdram, seq, seq_reader::lastStatus, 0);
    write(rdram, seq, seq_reader::lastTicks, 0);
    write(rdram, seq, seq_reader::curPtr, a1(ctx));
    if (call_game(rdram, ctx, read32, seq) != chunk_header) {
        return;
    }
    call_game(rdram, ctx, read32, seq);
    if (call_game(rdram, ctx, read16, seq) != 0 || call_game(rdram, ctx, read16, seq) != 1) {
        return;
    }
    const int16_t division = static_cast<int16_t>(call_game(rdram, ctx, read16, seq));
    write(rdram, seq, seq_reader::division, division);
    if (division < 0) {
        return;
    }
    write(rdram, seq, seq_reader::qnpt, static_cast<float>(1.0 / division));
    if (call_game(rdram, ctx, read32, seq) != chunk_track) {
        return;
    }
    call_game(rdram, ctx, read32, seq);
    write(rdram, seq, seq_reader::trackStart, read(rdram, seq, seq_reader::curPtr));
}

// alSeqNextEvent(reader, event): one event; a meta event other than tempo and
// end of track leaves the event as it was and the reader inside the meta event.
extern "C" void alSeqNextEvent(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t seq = a0(ctx);
    const uint32_t evt = a1(ctx);
    const int32_t delta = static_cast<int32_t>(call_game(rdram, ctx, readVarLen, seq));
    write(rdram, seq, seq_reader::lastTicks, read(rdram, seq, seq_reader::lastTicks) + delta);
    const uint8_t b = next_byte(rdram, seq);
    if (b == status_meta) {
        const uint8_t meta = next_byte(rdram, seq);
        if (meta == meta_tempo || meta == meta_end) {
            write(rdram, evt, seq_event::type, meta == meta_tempo ? seq_tempo_event : seq_end_event);
            write(rdram, evt, seq_event::ticks, delta);
            write(rdram, evt, seq_event::status, status_meta);
            write(rdram, evt, seq_event::byte1, meta);
            const uint32_t copied = meta == meta_tempo ? 4 : 1;
            for (uint32_t i = 0; i < copied; i++) {
                write_u8(rdram, evt + seq_event::byte2.offset + i, next_byte(rdram, seq));
            }
        }
        write(rdram, seq, seq_reader::lastStatus, 0);
        return;
    }
    write(rdram, evt, seq_event::type, seq_midi_event);
    write(rdram, evt, seq_event::ticks, delta);
    uint8_t status = b;
    if (b & 0x80) {
        write(rdram, evt, seq_event::byte1, next_byte(rdram, seq));
        write(rdram, seq, seq_reader::lastStatus, b);
    } else {
        status = static_cast<uint8_t>(read(rdram, seq, seq_reader::lastStatus));
        write(rdram, evt, seq_event::byte1, b);
    }
    write(rdram, evt, seq_event::status, status);
    const uint8_t kind = status & 0xF0;
    write(rdram, evt, seq_event::byte2, kind == 0xC0 || kind == 0xD0 ? 0 : next_byte(rdram, seq));
}

// __alSeqNextDelta(reader, &delta): peeks at the next delta time; 0 at the end
// of the data.
extern "C" void __alSeqNextDelta(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t seq = a0(ctx);
    const uint32_t cur = read(rdram, seq, seq_reader::curPtr);
    const uint32_t end = read(rdram, seq, seq_reader::base) + static_cast<uint32_t>(read(rdram, seq, seq_reader::len));
    if (cur >= end) {
        return_u32(ctx, 0);
        return;
    }
    const uint32_t out = a1(ctx);
    write_u32(rdram, out, call_game(rdram, ctx, readVarLen, seq));
    write(rdram, seq, seq_reader::curPtr, cur);
    return_u32(ctx, 1);
}

// alSeqNewMarker(reader, marker, ticks): the place of the first event at or
// after `ticks`, or the end of the track; the reader keeps its own place.
// The walk also ends at the end of the data, so a track without an end event
// cannot run the reader past it.
extern "C" void alSeqNewMarker(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t seq = a0(ctx);
    const uint32_t marker = a1(ctx);
    const uint32_t ticks = a2(ctx);
    const uint32_t track_start = read(rdram, seq, seq_reader::trackStart);
    if (ticks == 0) {
        write_marker(rdram, marker, {track_start, 0, 0}, 0);
        return;
    }
    const Place saved = place_of(rdram, seq);
    move_to(rdram, seq, {track_start, 0, 0});
    const uint32_t end = read(rdram, seq, seq_reader::base) + static_cast<uint32_t>(read(rdram, seq, seq_reader::len));
    GuestFrame frame(ctx, 0x10);
    const uint32_t evt = frame.local(0);
    write(rdram, evt, audio_event::type, -1);
    while (true) {
        const Place before = place_of(rdram, seq);
        if (before.cur_ptr >= end) {
            write_marker(rdram, marker, before, before.last_ticks);
            break;
        }
        call_game(rdram, ctx, alSeqNextEvent, seq, evt);
        const Place after = place_of(rdram, seq);
        if (read(rdram, evt, audio_event::type) == seq_end_event) {
            write_marker(rdram, marker, after, after.last_ticks);
            break;
        }
        if (static_cast<uint32_t>(after.last_ticks) >= ticks) {
            write_marker(rdram, marker, before, after.last_ticks);
            break;
        }
    }
    move_to(rdram, seq, saved);
}

// alSeqGetLoc(reader, marker): curTicks is not written.
extern "C" void alSeqGetLoc(uint8_t* rdram, morvex_context* ctx) {
    const Place place = place_of(rdram, a0(ctx));
    write(rdram, a1(ctx), seq_marker::curPtr, place.cur_ptr);
    write(rdram, a1(ctx), seq_marker::lastTicks, place.last_ticks);
    write(rdram, a1(ctx), seq_marker::lastStatus, place.last_status);
}

extern "C" void alSeqSetLoc(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t marker = a1(ctx);
    move_to(rdram, a0(ctx),
            {read(rdram, marker, seq_marker::curPtr), read(rdram, marker, seq_marker::lastTicks),
             read(rdram, marker, seq_marker::lastStatus)});
}

extern "C" void alSeqGetTicks(uint8_t* rdram, morvex_context* ctx) {
    return_s32(ctx, read(rdram, a0(ctx), seq_reader::lastTicks));
}

// alSeqTicksToSec(reader, ticks, tempo in microseconds per quarter note).
extern "C" void alSeqTicksToSec(uint8_t* rdram, morvex_context* ctx) {
    const float product = static_cast<float>(a2(ctx)) * static_cast<float>(static_cast<int32_t>(a1(ctx)));
    const double scale = read(rdram, seq_ticks_to_sec_scale) * read(rdram, a0(ctx), seq_reader::division);
    return_f32(ctx, static_cast<float>(static_cast<double>(product) / scale));
}

// alSeqSecToTicks(reader, seconds as float bits, tempo): a negative count
// gives 0xFFFFFFFF, one of 2^31 or more 0x7FFFFFFF.
extern "C" void alSeqSecToTicks(uint8_t* rdram, morvex_context* ctx) {
    const double seconds = float_of(a1(ctx));
    const double ticks = seconds * read(rdram, seq_sec_to_ticks_scale) * read(rdram, a0(ctx), seq_reader::division) /
                         static_cast<double>(a2(ctx));
    const int32_t whole = trunc_to_s32(ticks);
    return_u32(ctx, whole < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(whole));
}
