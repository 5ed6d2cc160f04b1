#pragma once
// The property definition table: one row per longhand property.
#include "uikit/property.h"

#include <initializer_list>

namespace uikit::detail {

// clang-format off
enum class ValueKind : uint8_t {
    Keyword,     // one of the row's keywords
    Length,      // number with px, dp, %, em (a bare 0 is allowed)
    LengthAuto,  // "auto" (keyword 0) or a length
    LengthNone,  // "none" (keyword 0) or a length
    LineHeight,  // "normal" (keyword 0), a plain number (times font size) or a length
    Number,
    Colour,
    String,
    FontWeight,  // normal = 400, bold = 700 or a number, stored as the keyword unit
    NumberAuto,  // "auto" (keyword 0) or a number
    Nav,         // keyword none/auto or a "#id" string
};
// clang-format on

struct PropertyDefinition {
    const char* name;
    ValueKind kind;
    bool inherited;
    const char* initial;                         // parsed once at start-up
    std::initializer_list<const char*> keywords; // for Keyword-kind rows
};

const PropertyDefinition& property_definition(PropertyId id);
// The initial value of a property, parsed from the table.
const Property& initial_value(PropertyId id);

} // namespace uikit::detail
