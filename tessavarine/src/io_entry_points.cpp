// SDK entry points for the audio interface, controllers and rumble.

#include <array>

#include "guest_words.h"
#include "morvex/sdk_arguments.h"
#include "tessavarine/audio.h"
#include "tessavarine/input.h"
#include "tessavarine/sdk_entry_points.h"

using namespace tessavarine;

namespace {

// The game's pad record: 6 bytes per controller.
constexpr uint32_t pad_record_size = 6;

} // namespace

extern "C" {

void osAiSetFrequency_morvex(uint8_t*, morvex_context* ctx) {
    const uint32_t hz = morvex::arg_a0(ctx);
    set_audio_frequency(hz);
    morvex::set_return_unsigned(ctx, hz);
}

void osAiSetNextBuffer_morvex(uint8_t* rdram, morvex_context* ctx) {
    queue_audio_buffer(rdram, morvex::arg_a0(ctx), morvex::arg_a1(ctx));
    morvex::set_return(ctx, 0);
}

void osAiGetLength_morvex(uint8_t*, morvex_context* ctx) {
    morvex::set_return_unsigned(ctx, get_remaining_audio_bytes());
}

void osAiGetStatus_morvex(uint8_t*, morvex_context* ctx) { morvex::set_return(ctx, 0); }

void osContInit_morvex(uint8_t* rdram, morvex_context* ctx) {
    uint8_t pattern = 0;
    const int32_t result = osContInit(rdram, morvex::arg_a0(ctx), &pattern, morvex::arg_a2(ctx));
    morvex::store_u8(rdram, extend_address(morvex::arg_a1(ctx)), pattern);
    morvex::set_return(ctx, result);
}

void osContReset_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::set_return(ctx, osContReset(rdram, morvex::arg_a0(ctx), morvex::arg_a1(ctx)));
}

void osContStartQuery_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::set_return(ctx, osContStartQuery(rdram, morvex::arg_a0(ctx)));
}

void osContGetQuery_morvex(uint8_t* rdram, morvex_context* ctx) { osContGetQuery(rdram, morvex::arg_a0(ctx)); }

void osContStartReadData_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::set_return(ctx, osContStartReadData(rdram, morvex::arg_a0(ctx)));
}

void osContGetReadData_morvex(uint8_t* rdram, morvex_context* ctx) {
    // Pads the runtime does not fill keep a non-zero error and are not copied,
    // so the game's records of absent or unhandled controllers stay as they were.
    std::array<OSContPad, 4> pads{};
    for (OSContPad& pad : pads) {
        pad.errnum = cont_no_response_error;
    }
    osContGetReadData(pads.data());
    const uint32_t records = morvex::arg_a0(ctx);
    for (uint32_t i = 0; i < pads.size(); i++) {
        if (pads[i].errnum != 0) {
            continue;
        }
        const uint32_t record = records + pad_record_size * i;
        morvex::store_u16(rdram, extend_address(record), pads[i].button);
        morvex::store_u8(rdram, extend_address(record + 2), static_cast<uint8_t>(pads[i].stick_x));
        morvex::store_u8(rdram, extend_address(record + 3), static_cast<uint8_t>(pads[i].stick_y));
        morvex::store_u8(rdram, extend_address(record + 4), 0);
    }
}

void osContSetCh_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::set_return(ctx, osContSetCh(rdram, static_cast<uint8_t>(morvex::arg_a0(ctx))));
}

void osMotorInit_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::set_return(
        ctx, osMotorInit(rdram, morvex::arg_a0(ctx), morvex::arg_a1(ctx), static_cast<int32_t>(morvex::arg_a2(ctx))));
}

void osMotorStart_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::set_return(ctx, osMotorStart(rdram, morvex::arg_a0(ctx)));
}

void osMotorStop_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::set_return(ctx, osMotorStop(rdram, morvex::arg_a0(ctx)));
}

void __osMotorAccess_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::set_return(ctx, __osMotorAccess(rdram, morvex::arg_a0(ctx), static_cast<int32_t>(morvex::arg_a1(ctx))));
}

void morvex_set_current_frame_poll_id(uint8_t*, morvex_context*) {}

void morvex_measure_latency(uint8_t*, morvex_context*) { measure_input_latency(); }

} // extern "C"
