#pragma once
// Colour values of style sheets: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", rgb(r, g, b),
// rgba(r, g, b, a) with the alpha a fraction from 0 to 1 (or a percentage) as in web
// style sheets, and the colour names of the name table (including "whitesmoke").
#include "uikit/types.h"

#include <optional>
#include <string_view>

namespace uikit {

std::optional<Colourb> parse_colour(std::string_view value);

namespace detail {
struct NamedColour {
    const char* name;
    Colourb colour;
};
// The colour-name table, in order.
extern const NamedColour colour_names[];
extern const int colour_name_count;
} // namespace detail

} // namespace uikit
