// The hop: an upward velocity under gravity until the fighter is back on the
// floor, where it lands facing the way its back-turned flag says.

#include "fighter_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr int32_t hop_velocity = static_cast<int32_t>(0xFFEC0000); // -20.0 (16.16), upward
constexpr int32_t gravity = 0x20000;                               // 2.0 per frame, downward
constexpr uint16_t turned_landing = 117;
constexpr uint16_t landing = 83;

} // namespace

// player_trans_func_12 (fighter object): starts the hop and the guard flags of
// the opponent.
extern "C" void player_trans_func_12(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    write(rdram, object, vertical_velocity, hop_velocity);
    write(rdram, object, vertical_acceleration, gravity);
    then(rdram, object, address_of::func_80030AFC);
    call_game(rdram, ctx, func_800310C8, object);
}

// func_80030AFC (fighter object), every frame of the hop.
extern "C" void func_80030AFC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t velocity = static_cast<uint32_t>(read(rdram, object, vertical_velocity)) +
                              static_cast<uint32_t>(read(rdram, object, vertical_acceleration));
    write(rdram, object, vertical_velocity, static_cast<int32_t>(velocity));
    const int32_t h = read(rdram, object, height) + static_cast<int16_t>(velocity >> 16);
    write(rdram, object, height, h);
    if (h >= 0) {
        write(rdram, object, height, 0);
        const uint32_t p = record_of(rdram, object);
        call_game(rdram, ctx, player_force_move, p, back_turned(rdram, p) ? turned_landing : landing, 1);
    }
}
