// func_80008D64: the task of a scene's decoration model, which plays its
// animation in a loop.

#include "mode_records.h"

using namespace quellmar;
using namespace quellmar::modes;

extern "C" void func_80008D64(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const int16_t frame = static_cast<int16_t>(read(rdram, object, game_object::timer) + 1);
    const int32_t frames = read(rdram, model_of(rdram, object), models::model_record::frame_count);
    write(rdram, object, game_object::timer, frame >= frames - 1 ? int16_t{0} : frame);
}
