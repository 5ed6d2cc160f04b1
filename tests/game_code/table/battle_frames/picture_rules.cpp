#include "picture_rules.h"

#include <algorithm>
#include <cmath>

#include "game_common/memory.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"

namespace quellmar::test {

Rgb colour_of(uint16_t rgba5551) { return rgb_of_rgba16(rgba5551); }

Rgb fill_colour(const uint8_t rgb[3]) {
    return colour_of(static_cast<uint16_t>((rgb[0] >> 3) << 11 | (rgb[1] >> 3) << 6 | (rgb[2] >> 3) << 1 | 1));
}

Rgb blend(Rgb over, Rgb under, int alpha) {
    const auto mix = [alpha](int o, int u) { return (o * alpha + u * (255 - alpha)) / 255; };
    return {mix(over.r, under.r), mix(over.g, under.g), mix(over.b, under.b)};
}

Region block(const std::string& what, int left, int top, int width, int height, Rgb colour, int tolerance) {
    // A shape of a few pixels across is all edge: it is kept whole that way.
    constexpr int edge = 2;
    const int inset_x = width > 2 * edge ? edge : 0;
    const int inset_y = height > 2 * edge ? edge : 0;
    return {what,   left + inset_x, top + inset_y, left + width - 1 - inset_x, top + height - 1 - inset_y, colour,
            tolerance, inset_x != 0 && inset_y != 0};
}

Region around(const std::string& what, ScreenPoint centre, int margin, Rgb colour, int tolerance) {
    const int x = static_cast<int>(std::lround(centre.x));
    const int y = static_cast<int>(std::lround(centre.y));
    return {what, x - margin, y - margin, x + margin, y + margin, colour, tolerance};
}

Region shaded(Region region, uint16_t colour) {
    region.colour = colour_of(colour);
    region.colour_to = colour_of(shade(colour, 1, 2));
    return region;
}

namespace {

// The picture's first image column at screen x 0: the layer's offset, the
// camera's scroll times the parallax factor (16.16), and the stage's base.
int first_column(uint8_t* rdram, const StagePicture& picture) {
    const int32_t scroll = read(rdram, models::background_scroll_x);
    const int32_t base = read(rdram, models::background_base_x);
    const int32_t shift = base + static_cast<int32_t>(static_cast<int64_t>(picture.x_parallax) * scroll >> 16);
    const int32_t width = static_cast<int32_t>(picture.width);
    return ((shift % width) + width) % width;
}

} // namespace

int layer_top(uint8_t* rdram, const StagePicture& picture) {
    // Both stage pictures follow the camera's vertical scroll in full.
    return picture.y + read(rdram, models::background_scroll_y);
}

Rgb layer_colour(uint8_t* rdram, const StagePicture& picture, int x) {
    const uint32_t column = static_cast<uint32_t>(first_column(rdram, picture) + x) % picture.width;
    return colour_of(stripe_colour(picture, column));
}

int column_inside_stripe(uint8_t* rdram, const StagePicture& picture, int from, int width) {
    const int start = first_column(rdram, picture);
    for (int x = from; x < 320 - width; x++) {
        const int first = (start + x) % static_cast<int>(picture.stripe);
        if (first >= 2 && first + width + 2 <= static_cast<int>(picture.stripe)) return x;
    }
    return from;
}

uint32_t fighter_object(uint8_t* rdram, uint32_t side) {
    return read(rdram, fighting::player_records.address + side * fighting::player_record::size,
                fighting::player_record::object);
}

WorldPoint position_of(uint8_t* rdram, uint32_t object) {
    return {double(read(rdram, object, kernel::game_object::position[0])),
            double(read(rdram, object, kernel::game_object::position[1])),
            double(read(rdram, object, kernel::game_object::position[2]))};
}

} // namespace quellmar::test
