#pragma once
// The animation asset of a model, named after the model, and its block bound
// to the template that animates with it.

#include <cstdint>

#include "morvex_abi/context.h"

namespace quellmar::models {

struct AnimationName {
    uint32_t model_name; // the model asset's name
    uint32_t keep;       // characters of it kept at most
    bool cut_at_dot;     // and only those before its first '.'
    uint32_t suffix;     // the game's suffix string appended
};

// The asset-table entry of the animation asset so named under `tag`, 0 when
// none is loaded. The name is built in a frame sized for it.
uint32_t find_animation_entry(uint8_t* rdram, morvex_context* ctx, const AnimationName& name, uint32_t tag);

// The template's animation table := the entry's block, its animation count :=
// the entry's pointer count, and the block's pointers follow it when the heap
// moves it (model and kmd templates keep both words at the same offsets).
void attach_animation_block(uint8_t* rdram, morvex_context* ctx, uint32_t templ, uint32_t entry);

} // namespace quellmar::models
