// func_800071F0: a model that player 2's shoulder buttons turn, lit as a
// player model (an update callback only the game's data can name).

#include "mode_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint16_t turn_left = 0x80;
constexpr uint16_t turn_right = 0x20;
constexpr int16_t turn_step = 10;

constexpr Field<int16_t> yaw{game_object::angles.offset + 2};

} // namespace

extern "C" void func_800071F0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint16_t held = read(rdram, controller_of(1), controller_record::held);
    if ((held & turn_left) != 0) {
        write(rdram, object, yaw, static_cast<int16_t>(read(rdram, object, yaw) - turn_step));
    } else if ((held & turn_right) != 0) {
        write(rdram, object, yaw, static_cast<int16_t>(read(rdram, object, yaw) + turn_step));
    }
    call_game(rdram, ctx, func_80037E28, object);
}
