// SDK entry points for the audio interface, controllers and rumble.

#include <array>

#include "guest_words.h"
#include "morvex_abi/o32.h"
#include "tessavarine/audio.h"
#include "tessavarine/input.h"
#include "tessavarine/sdk_entry_points.h"

using namespace tessavarine;

namespace {

// The game's pad record: 6 bytes per controller.
constexpr uint32_t pad_record_size = 6;

} // namespace

extern "C" {

// Returns the requested frequency as given, zero-extended into the return register.
void osAiSetFrequency_morvex(uint8_t*, morvex_context* ctx) {
    const uint32_t hz = morvex::a0(ctx);
    set_audio_frequency(hz);
    morvex::return_u32_zero_extended(ctx, hz);
}

// Always reports 0, whatever queue_audio_buffer did.
void osAiSetNextBuffer_morvex(uint8_t* rdram, morvex_context* ctx) {
    queue_audio_buffer(rdram, morvex::a0(ctx), morvex::a1(ctx));
    morvex::return_s32(ctx, 0);
}

void osAiGetLength_morvex(uint8_t*, morvex_context* ctx) {
    morvex::return_u32_zero_extended(ctx, get_remaining_audio_bytes());
}

// Always 0, with no status read.
void osAiGetStatus_morvex(uint8_t*, morvex_context* ctx) { morvex::return_s32(ctx, 0); }

// osContInit fills a local pattern byte, which is then stored at the address in a1. The a0
// argument is passed through, and osContInit ignores it.
void osContInit_morvex(uint8_t* rdram, morvex_context* ctx) {
    uint8_t pattern = 0;
    const int32_t result = osContInit(rdram, morvex::a0(ctx), &pattern, morvex::a2(ctx));
    write_u8(rdram, morvex::a1(ctx), pattern);
    morvex::return_s32(ctx, result);
}

void osContReset_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::return_s32(ctx, osContReset(rdram, morvex::a0(ctx), morvex::a1(ctx)));
}

void osContStartQuery_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::return_s32(ctx, osContStartQuery(rdram, morvex::a0(ctx)));
}

void osContGetQuery_morvex(uint8_t* rdram, morvex_context* ctx) { osContGetQuery(rdram, morvex::a0(ctx)); }

void osContStartReadData_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::return_s32(ctx, osContStartReadData(rdram, morvex::a0(ctx)));
}

void osContGetReadData_morvex(uint8_t* rdram, morvex_context* ctx) {
    // Pads the runtime does not fill keep a non-zero error and are not copied,
    // so the game's records of absent or unhandled controllers stay as they were.
    std::array<OSContPad, 4> pads{};
    // Every pad starts with the no-response error, so pads beyond channel_count keep it and are
    // skipped. With channel_count 2, records 2 and 3 are left untouched.
    for (OSContPad& pad : pads) {
        pad.errnum = cont_no_response_error;
    }
    osContGetReadData(pads.data());
    const uint32_t records = morvex::a0(ctx);
    for (uint32_t i = 0; i < pads.size(); i++) {
        if (pads[i].errnum != 0) {
            continue;
        }
        // Records are 6 bytes apart, so pad 3 starts 18 bytes past a0. The layout is buttons as 16
        // bits, stick x at 2, stick y at 3, and a zeroed error byte at 4.
        const uint32_t record = records + pad_record_size * i;
        write_u16(rdram, record, pads[i].button);
        write_u8(rdram, record + 2, static_cast<uint8_t>(pads[i].stick_x));
        write_u8(rdram, record + 3, static_cast<uint8_t>(pads[i].stick_y));
        write_u8(rdram, record + 4, 0);
    }
}

void osContSetCh_morvex(uint8_t* rdram, morvex_context* ctx) {
    // a0 is truncated to 8 bits before osContSetCh clamps it, so 0x105 becomes 5 and then 4.
    morvex::return_s32(ctx, osContSetCh(rdram, static_cast<uint8_t>(morvex::a0(ctx))));
}

void osMotorInit_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::return_s32(ctx,
                       osMotorInit(rdram, morvex::a0(ctx), morvex::a1(ctx), static_cast<int32_t>(morvex::a2(ctx))));
}

void osMotorStart_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::return_s32(ctx, osMotorStart(rdram, morvex::a0(ctx)));
}

void osMotorStop_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::return_s32(ctx, osMotorStop(rdram, morvex::a0(ctx)));
}

void __osMotorAccess_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::return_s32(ctx, __osMotorAccess(rdram, morvex::a0(ctx), static_cast<int32_t>(morvex::a1(ctx))));
}

// Does nothing and sets no return value.
void morvex_set_current_frame_poll_id(uint8_t*, morvex_context*) {}

void morvex_measure_latency(uint8_t*, morvex_context*) { measure_input_latency(); }

} // extern "C"
