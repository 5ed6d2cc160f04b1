#pragma once
// The screen-shake worker of a landing: its words in the worker object.

#include "fighter_records.h"

namespace quellmar::fighting {

inline constexpr Field<int32_t> shake_count{game_object::kind_words.offset};
inline constexpr Field<int32_t> shake_limit{game_object::kind_words.offset + 4};

} // namespace quellmar::fighting
