// func_80027C54: a full-white primitive colour into a display list, or the
// render mode into a record's Turbo3D state.

#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_models/functions.h"
#include "game_sdk/functions.h"

using namespace quellmar;

namespace {

constexpr uint32_t white = 0xFFFFFFFFu;
constexpr uint32_t render_mode_field = 3;
constexpr uint32_t render_mode = 0x504240;
constexpr uint32_t record_state = 0x04;
constexpr uint32_t state_othermode = 0x10;

} // namespace

// func_80027C54(record, address of a display-list cursor or 0).
extern "C" void func_80027C54(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t record = a0(ctx);
    const uint32_t cursor_word = a1(ctx);
    if (cursor_word != 0) {
        const uint32_t cursor = read_u32(rdram, cursor_word);
        write_u32(rdram, cursor, gbi_prim_colour);
        write_u32(rdram, cursor + 4, white);
        write_u32(rdram, cursor_word, cursor + 8);
        return;
    }
    const uint32_t state = read_u32(rdram, record + record_state);
    call_game(rdram, ctx, gtStateSetOthermode, state + state_othermode, render_mode_field, render_mode);
}
