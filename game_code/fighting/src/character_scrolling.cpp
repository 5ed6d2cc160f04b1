// The character whose model's textures scroll.

#include "fighter_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint32_t scroll_whole_textures = 1;

} // namespace

// func_8002A890 (player record): the fighter's model textures scroll.
extern "C" void func_8002A890(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, enable_texture_scrolling_for_object, object_of(rdram, a0(ctx)), scroll_whole_textures);
}
