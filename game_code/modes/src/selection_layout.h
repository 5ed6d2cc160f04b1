#pragma once
// Where the player selection's element templates (20 bytes each) and screen
// positions (16 bytes each) lie in the game's data: the templates from
// 0x80049EB4 in the order below, then the positions. Positions that differ
// by side come in pairs, side 0 first.

#include <cstdint>

namespace quellmar::modes::selection_layout {

inline constexpr uint32_t templates = 0x80049EB4;
inline constexpr uint32_t template_bytes = 20;
inline constexpr uint32_t position_bytes = 16;

enum Template : uint32_t {
    portrait_template,  // + side
    label_template = 2, // + side
    versus_template = 4,
    tens_template,
    timer_template,
    heading_template, // + side
    practice_label_template = 9,
    decoration_template,
    bar_template,
    marker_template,
    digit_template,
    template_count,
};

inline constexpr uint32_t positions = templates + template_bytes * template_count;

enum Position : uint32_t {
    portrait_position,  // + side
    label_position = 2, // + side
    versus_position = 4,
    tens_position,
    timer_position,
    heading_position,            // + side
    practice_label_position = 9, // + side
    decoration_position = 11,    // + side
    bar_position = 13,           // + side
    marker_position = 15,        // + side
    digit_position = 17,         // + side: the hundreds; tens and units follow 10 pixels apart
};

inline constexpr uint32_t template_at(uint32_t index) { return templates + template_bytes * index; }
inline constexpr uint32_t position_at(uint32_t index) { return positions + position_bytes * index; }

} // namespace quellmar::modes::selection_layout
