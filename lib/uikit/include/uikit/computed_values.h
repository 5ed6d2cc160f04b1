#pragma once
// The resolved style of one element: every length in pixels (dp, em already applied)
// except percentages and "auto", which layout resolves against the containing block.
#include "uikit/property.h"

#include <array>
#include <optional>
#include <string>

namespace uikit {

struct Length {
    enum class Kind : uint8_t { Px, Percent, Auto, None };
    Kind kind = Kind::Px;
    float value = 0.0f;

    bool operator==(const Length&) const = default;
    bool is_auto() const { return kind == Kind::Auto; }
    bool is_none() const { return kind == Kind::None; }
    bool is_percent() const { return kind == Kind::Percent; }
    // Pixels, with percentages of base; auto/none give fallback.
    float resolve(float base, float fallback = 0.0f) const {
        switch (kind) {
        case Kind::Px: return value;
        case Kind::Percent: return value * base / 100.0f;
        default: return fallback;
        }
    }
};

struct ComputedValues {
    Display display = Display::Inline;
    Position position = Position::Static;
    BoxSizing box_sizing = BoxSizing::ContentBox;
    std::array<Length, 4> inset; // top, right, bottom, left
    Length width, height, min_width, min_height, max_width, max_height;
    std::array<Length, 4> margin;
    std::array<Length, 4> padding;
    std::array<float, 4> border_width{};
    std::array<Colourb, 4> border_colour{};
    std::array<Length, 4> border_radius; // top-left, top-right, bottom-right, bottom-left
    Colourb background_colour{0, 0, 0, 0};
    Colourb colour{255, 255, 255, 255};
    Colourb image_colour{255, 255, 255, 255};
    float opacity = 1.0f;
    Visibility visibility = Visibility::Visible;
    Overflow overflow_x = Overflow::Visible;
    Overflow overflow_y = Overflow::Visible;
    std::string font_family;
    float font_size = 12.0f;
    FontStyle font_style = FontStyle::Normal;
    int font_weight = 400;
    float line_height = 0.0f;                // pixels; 0 with line_height_normal
    bool line_height_normal = false;         // use the font's own line spacing
    std::optional<float> line_height_factor; // a unitless line-height: times font_size
    float letter_spacing = 0.0f;
    TextAlign text_align = TextAlign::Left;
    TextTransform text_transform = TextTransform::None;
    WhiteSpace white_space = WhiteSpace::Normal;
    FlexDirection flex_direction = FlexDirection::Row;
    float flex_grow = 0.0f;
    float flex_shrink = 1.0f;
    Length flex_basis{Length::Kind::Auto, 0.0f};
    JustifyContent justify_content = JustifyContent::FlexStart;
    AlignItems align_items = AlignItems::Stretch;
    AlignSelf align_self = AlignSelf::Auto;
    Length row_gap, column_gap;
    std::string cursor;
    Drag drag = Drag::None;
    TabIndex tab_index = TabIndex::None;
    Focus focus = Focus::Auto;
    PointerEvents pointer_events = PointerEvents::Auto;
    int z_index = 0;
    bool z_index_auto = true;

    // The face chosen for font_family/style/weight/size, remembered by the text layer
    // together with the font engine's generation it was chosen in.
    mutable class FontInstance* font = nullptr;
    mutable uint32_t font_generation = 0;
};

} // namespace uikit
