#pragma once
// The other modes every Turbo3D state of the game gets: its render mode, then
// one-cycle, bilinear filter, filtered conversion, perspective correction,
// RGBA16 palette and pipeline mode 0, each set through the game's copy of
// gtStateSetOthermode (so a unit that includes this sees the SDK's
// declarations, as every unit does).

#include <cstdint>

#include "game_common/call.h"
#include "game_sdk/functions.h"

namespace quellmar {

struct OthermodeSetting {
    uint32_t selector;
    uint32_t value;
};

// Selectors of gtStateSetOthermode after the render mode (3).
inline constexpr OthermodeSetting standard_othermodes[] = {
    {13, 0},       // cycle type: one-cycle
    {8, 0x2000},   // texture filter: bilinear
    {7, 0xC00},    // texture conversion: filtered
    {12, 0x80000}, // texture perspective: on
    {9, 0x8000},   // texture lookup: RGBA16 palette
    {14, 0},       // pipeline mode 0
};

// The seven calls on the two other-mode words at `command`.
inline void set_state_othermodes(uint8_t* rdram, morvex_context* ctx, uint32_t command, uint32_t render_mode) {
    call_game(rdram, ctx, gtStateSetOthermode, command, 3, render_mode);
    for (const OthermodeSetting& setting : standard_othermodes) {
        call_game(rdram, ctx, gtStateSetOthermode, command, setting.selector, setting.value);
    }
}

} // namespace quellmar
