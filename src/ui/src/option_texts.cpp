// The texts the pages show for enumerated settings, in value order; the page
// writes the same texts back.
#include "option_binding.h"

namespace morvexui {

namespace {
// Row order is value order: resolution's rows follow the Resolution enumerators Original,
// Original2x, Auto. Reordering or renaming rows changes what stored values display as, and what
// written texts store.
constexpr const char* targeting_mode[] = {"Switch", "Hold"};
constexpr const char* on_off[] = {"On", "Off"};
constexpr const char* radio_box[] = {"Expand", "Original"};
constexpr const char* resolution[] = {"Original", "Original2x", "Auto"};
constexpr const char* window_mode[] = {"Windowed", "Fullscreen"};
constexpr const char* aspect_ratio[] = {"Original", "Expand", "Manual"};
constexpr const char* hud_ratio[] = {"Original", "Clamp16x9", "Full"};
constexpr const char* antialiasing[] = {"None", "MSAA2X", "MSAA4X", "MSAA8X"};
constexpr const char* refresh_rate[] = {"Original", "Display", "Manual"};
} // namespace

// Each span covers its whole array, so size() is the row count that option_text and option_value
// check against.
const OptionTexts targeting_mode_texts{targeting_mode};
const OptionTexts on_off_texts{on_off};
const OptionTexts radio_box_texts{radio_box};
const OptionTexts resolution_texts{resolution};
const OptionTexts window_mode_texts{window_mode};
const OptionTexts aspect_ratio_texts{aspect_ratio};
const OptionTexts hud_ratio_texts{hud_ratio};
const OptionTexts antialiasing_texts{antialiasing};
const OptionTexts refresh_rate_texts{refresh_rate};

} // namespace morvexui
