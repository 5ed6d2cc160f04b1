// The filters above the voices: the aux bus gathers every voice into the wet
// buffers, the main bus clears the dry buffers, pulls its source and mixes
// the wet buffers in, and the save filter interleaves the dry buffers into the
// output buffer in RDRAM.

#include "audio_library.h"
#include "game_audio/functions.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

void new_bus(uint8_t* rdram, morvex_context* ctx, uint32_t pull, uint32_t param, filter_type type) {
    const uint32_t bus = a0(ctx);
    const uint32_t sources = a1(ctx);
    const int32_t capacity = static_cast<int32_t>(a2(ctx));
    call_game(rdram, ctx, alFilterNew, bus, pull, param, type);
    write(rdram, bus, bus_filter::source_count, 0);
    write(rdram, bus, bus_filter::max_sources, capacity);
    write(rdram, bus, bus_filter::sources, sources);
}

// Appends a source; the capacity is the caller's to keep.
void bus_param(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t bus = a0(ctx);
    if (a1(ctx) == param_add_source) {
        const int32_t count = read(rdram, bus, bus_filter::source_count);
        write_u32(rdram, read(rdram, bus, bus_filter::sources) + 4 * static_cast<uint32_t>(count), a2(ctx));
        write(rdram, bus, bus_filter::source_count, count + 1);
    }
    return_u32(ctx, 0);
}

uint32_t clear(uint8_t* rdram, uint32_t cmd, uint16_t buffer, int32_t n) {
    return emit(rdram, cmd, op(AUDIO_CMD_CLEAR) | buffer, static_cast<uint32_t>(2 * n));
}

struct PullArguments {
    uint32_t filter;
    uint32_t output_operand;
    int32_t n;
    int32_t sample_time;
    uint32_t cmd;
};

PullArguments pull_arguments(uint8_t* rdram, morvex_context* ctx) {
    return {a0(ctx), a1(ctx), static_cast<int32_t>(a2(ctx)), static_cast<int32_t>(a3(ctx)), arg_u32(rdram, ctx, 4)};
}

} // namespace

extern "C" void alMainBusNew(uint8_t* rdram, morvex_context* ctx) {
    new_bus(rdram, ctx, address_of::alMainBusPull, address_of::alMainBusParam, filter_main_bus);
}

extern "C" void alAuxBusNew(uint8_t* rdram, morvex_context* ctx) {
    new_bus(rdram, ctx, address_of::alAuxBusPull, address_of::alAuxBusParam, filter_aux_bus);
}

extern "C" void alMainBusParam(uint8_t* rdram, morvex_context* ctx) { bus_param(rdram, ctx); }
extern "C" void alAuxBusParam(uint8_t* rdram, morvex_context* ctx) { bus_param(rdram, ctx); }

// alAuxBusPull: each envelope mixer adds into the buffers itself.
extern "C" void alAuxBusPull(uint8_t* rdram, morvex_context* ctx) {
    PullArguments p = pull_arguments(rdram, ctx);
    p.cmd = clear(rdram, p.cmd, dmem_wet_left, p.n);
    p.cmd = clear(rdram, p.cmd, dmem_wet_right, p.n);
    for (int32_t i = 0; i < read(rdram, p.filter, bus_filter::source_count); i++) {
        const uint32_t source =
            read_u32(rdram, read(rdram, p.filter, bus_filter::sources) + 4 * static_cast<uint32_t>(i));
        p.cmd = pull_filter(rdram, ctx, source, p.output_operand, p.n, p.sample_time, p.cmd);
    }
    return_u32(ctx, p.cmd);
}

// alMainBusPull: the wet buffers go into the dry ones at gain 0x7FFF.
extern "C" void alMainBusPull(uint8_t* rdram, morvex_context* ctx) {
    PullArguments p = pull_arguments(rdram, ctx);
    p.cmd = clear(rdram, p.cmd, dmem_dry_left, p.n);
    p.cmd = clear(rdram, p.cmd, dmem_dry_right, p.n);
    for (int32_t i = 0; i < read(rdram, p.filter, bus_filter::source_count); i++) {
        const uint32_t source =
            read_u32(rdram, read(rdram, p.filter, bus_filter::sources) + 4 * static_cast<uint32_t>(i));
        p.cmd = pull_filter(rdram, ctx, source, p.output_operand, p.n, p.sample_time, p.cmd);
        p.cmd = emit(rdram, p.cmd, op(AUDIO_CMD_SET_BUFFER), static_cast<uint32_t>(2 * p.n) & 0xFFFF);
        p.cmd = emit(rdram, p.cmd, op(AUDIO_CMD_MIX) | 0x7FFF, (uint32_t{dmem_wet_left} << 16) | dmem_dry_left);
        p.cmd = emit(rdram, p.cmd, op(AUDIO_CMD_MIX) | 0x7FFF, (uint32_t{dmem_wet_right} << 16) | dmem_dry_right);
    }
    return_u32(ctx, p.cmd);
}

extern "C" void alSaveNew(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t save = a0(ctx);
    call_game(rdram, ctx, alFilterNew, save, address_of::alSavePull, address_of::alSaveParam, filter_save);
    write(rdram, save, save_filter::output, 0);
    write(rdram, save, save_filter::first, 1);
}

// alSaveParam: set_source and set_output; other codes are ignored.
extern "C" void alSaveParam(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t save = a0(ctx);
    if (a1(ctx) == param_set_source) {
        write(rdram, save, audio_filter::source, a2(ctx));
    } else if (a1(ctx) == param_set_output) {
        write(rdram, save, save_filter::output, a2(ctx));
    }
    return_u32(ctx, 0);
}

// alSavePull: n stereo frames, left first, to the output address as stored.
extern "C" void alSavePull(uint8_t* rdram, morvex_context* ctx) {
    PullArguments p = pull_arguments(rdram, ctx);
    p.cmd = pull_filter(rdram, ctx, read(rdram, p.filter, audio_filter::source), p.output_operand, p.n, p.sample_time,
                        p.cmd);
    p.cmd = emit(rdram, p.cmd, op(AUDIO_CMD_SET_BUFFER), static_cast<uint32_t>(2 * p.n) & 0xFFFE);
    p.cmd = emit(rdram, p.cmd, op(AUDIO_CMD_INTERLEAVE), (uint32_t{dmem_dry_left} << 16) | dmem_dry_right);
    p.cmd = emit(rdram, p.cmd, op(AUDIO_CMD_SET_BUFFER), static_cast<uint32_t>(4 * p.n) & 0xFFFC);
    p.cmd = emit(rdram, p.cmd, op(AUDIO_CMD_SAVE), read(rdram, p.filter, save_filter::output));
    return_u32(ctx, p.cmd);
}
