// The battle's pictures: the fade from black that opens it, the fighters on
// the stage with the HUD, the hit spark, the winner's announcement with the
// bars the fight left, and the HUD of the next round.
#include "battle_pictures.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "game_common/memory.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_modes/memory_map.h"
#include "game_test/battle_effects.h"
#include "game_test/battle_fighters.h"
#include "game_test/battle_hud.h"
#include "picture_rules.h"

namespace quellmar::test {

namespace {

constexpr int full_health = 400;
constexpr int bar_units = 80; // a bar's length at full health
constexpr uint32_t bar_rows = 8;
constexpr uint32_t kseg0 = 0x80000000u;

// Rows of the front picture that nothing of the HUD covers.
constexpr int sky_top = 36;
constexpr int sky_rows = 4;
// Rows of the back picture below the announcements and above the fighters.
constexpr int wall_top = 90;
constexpr int wall_rows = 20;

Rgb hud_colour(uint32_t frame) { return colour_of(hud_block(frame).colour); }

// A sample of a stage picture, `width` columns inside one stripe from `from`.
Region stage_sample(uint8_t* rdram, const std::string& what, const StagePicture& picture, int from, int top,
                    int rows) {
    constexpr int width = 8;
    const int x = column_inside_stripe(rdram, picture, from, width);
    Region region = block(what, x, top, width, rows, layer_colour(rdram, picture, x));
    region.colour_to = layer_colour(rdram, picture, x + width - 1);
    return region;
}

std::vector<Region> stage(uint8_t* rdram) {
    return {stage_sample(rdram, "front picture, left", stage_front, 24, sky_top, sky_rows),
            stage_sample(rdram, "front picture, right", stage_front, 200, sky_top, sky_rows),
            stage_sample(rdram, "back picture, left", stage_back, 20, wall_top, wall_rows),
            stage_sample(rdram, "back picture, right", stage_back, 230, wall_top, wall_rows)};
}

// The floor where the camera sees points of the ground before the fighters.
std::vector<Region> floor_samples(uint8_t* rdram) {
    std::vector<Region> regions;
    for (const WorldPoint& point : {WorldPoint{0, 0, -1500}, WorldPoint{-900, 0, -1200}, WorldPoint{900, 0, -1200}}) {
        if (const auto at = project(rdram, models::view_proj_mtx.address, point)) {
            regions.push_back(shaded(around("floor", *at, 2, {}), floor_colour));
        }
    }
    return regions;
}

// Each fighter's body around its hips (node 0, 500 units above the object).
std::vector<Region> fighters(uint8_t* rdram) {
    std::vector<Region> regions;
    for (uint32_t side = 0; side < 2; side++) {
        WorldPoint hips = position_of(rdram, fighter_object(rdram, side));
        hips.y += body_rest_y;
        if (const auto at = project(rdram, models::view_proj_mtx.address, hips)) {
            regions.push_back(shaded(around(side == 0 ? "fighter 1" : "fighter 2", *at, 2, {}), fighter_colours[side]));
        }
    }
    return regions;
}

// The health bars: a bar shows health x 80 / 400 of its 80 units; player 1's
// bar (89 columns at full health) keeps its right edge, player 2's (81
// columns) its left edge.
std::vector<Region> bars(uint8_t* rdram) {
    std::vector<Region> regions;
    for (uint32_t side = 0; side < 2; side++) {
        const int health = std::max<int>(read(rdram, fighter_object(rdram, side), kernel::game_object::health), 0);
        const int lost = bar_units - health * bar_units / full_health;
        const HudBlock block_of_bar = hud_block(side == 0 ? hud_bar_1_frame : hud_bar_2_frame);
        const int width = static_cast<int>(block_of_bar.width) - lost;
        const int left = hud_bars[side].x + (side == 0 ? lost : 0);
        regions.push_back(block(side == 0 ? "player 1's bar" : "player 2's bar", left, hud_bars[side].y, width,
                                bar_rows, colour_of(block_of_bar.colour)));
    }
    return regions;
}

// The round markers: won rounds first from the first marker outwards.
std::vector<Region> markers(uint8_t* rdram) {
    std::vector<Region> regions;
    for (uint32_t side = 0; side < 2; side++) {
        const int wins = read(rdram, modes::player_settings.address + side * modes::player_settings_record::size,
                              modes::player_settings_record::round_wins);
        for (int k = 0; k < static_cast<int>(markers_per_player); k++) {
            const uint32_t frame = hud_marker_frame + (k < wins ? 1 : 0);
            const int x = hud_first_markers[side].x + (side == 0 ? -8 : 8) * k;
            const HudBlock marker = hud_block(frame);
            regions.push_back(block("marker", x, hud_first_markers[side].y, marker.width, marker.height,
                                    hud_colour(frame)));
        }
    }
    return regions;
}

// The clock's two digit elements at their places.
std::vector<Region> clock_digits(int seconds) {
    std::vector<Region> regions;
    const HudPlace places[2] = {hud_clock_tens, hud_clock_units};
    const int digits[2] = {seconds / 10, seconds % 10};
    for (uint32_t i = 0; i < 2; i++) {
        const HudBlock digit = hud_block(static_cast<uint32_t>(digits[i]));
        regions.push_back(block(i == 0 ? "clock's tens" : "clock's units", places[i].x, places[i].y, digit.width,
                                digit.height, colour_of(digit.colour)));
    }
    return regions;
}

// The clock of a round starts at 30 x setting + 30 seconds and, once the
// fight has begun, counts down one second every 60 frames, the first at once.
constexpr int round_seconds = 30 * static_cast<int>(clock_setting) + 30;


std::vector<Region> portraits() {
    std::vector<Region> regions;
    const uint32_t frame = hud_portrait_frame + battle_character;
    const HudBlock portrait = hud_block(frame);
    for (const HudPlace& at : hud_portraits) {
        regions.push_back(block("portrait", at.x, at.y, portrait.width, portrait.height, colour_of(portrait.colour)));
    }
    return regions;
}

void append(std::vector<Region>& to, const std::vector<Region>& more) { to.insert(to.end(), more.begin(), more.end()); }

} // namespace

std::vector<Region> battle_fading_in_picture(uint8_t* rdram) {
    // The entry fade's black quad at its level over the front picture.
    const uint32_t vertex = kernel::screen_quads.address + 64 * (1 - read(rdram, kernel::framebuffer_index));
    const int alpha = read_u8(rdram, vertex + 15);
    std::vector<Region> regions;
    for (Region region : stage(rdram)) {
        region.colour = blend({0, 0, 0}, region.colour, alpha);
        region.colour_to = blend({0, 0, 0}, *region.colour_to, alpha);
        region.tolerance = blended;
        regions.push_back(region);
    }
    return regions;
}

std::vector<Region> battle_picture(uint8_t* rdram) {
    std::vector<Region> regions = stage(rdram);
    append(regions, floor_samples(rdram));
    append(regions, fighters(rdram));
    append(regions, bars(rdram));
    append(regions, markers(rdram));
    // The fight begins in this frame: a digit changed by the clock's first
    // tick shows from the next frame on.
    append(regions, clock_digits(round_seconds));
    append(regions, portraits());
    return regions;
}

std::vector<Region> spark_picture(uint8_t* rdram) {
    // The spark is made at the hit point and drawn there, facing the camera.
    const uint32_t spark_template = read(rdram, fighting::hit_spark_model);
    for (uint32_t object = read(rdram, kernel::object_list); object != 0;
         object = read(rdram, object, kernel::game_object::next)) {
        const uint32_t model = read(rdram, object, kernel::game_object::model);
        if (model == 0 || read(rdram, model, models::model_record::model_template_ptr) != spark_template) continue;
        const auto at = project(rdram, models::view_proj_mtx.address, position_of(rdram, object));
        if (at) return {shaded(around("hit spark", *at, 1, {}, blended), spark_colour)};
    }
    return {};
}

namespace {

// A vertex of a trail segment on the screen, with its colour and alpha.
struct ShadedPoint {
    ScreenPoint at;
    double rgba[4];
};

std::optional<ShadedPoint> trail_vertex(uint8_t* rdram, uint32_t segment, uint32_t index) {
    const uint32_t v = segment + kernel::trail_segment::vertices.offset + kernel::turbo3d_vertex::size * index;
    const WorldPoint world{double(read(rdram, v, kernel::turbo3d_vertex::x)), double(read(rdram, v, kernel::turbo3d_vertex::y)),
                           double(read(rdram, v, kernel::turbo3d_vertex::z))};
    const auto at = project(rdram, models::view_proj_mtx.address, world);
    if (!at) return std::nullopt;
    ShadedPoint point{*at, {}};
    for (uint32_t c = 0; c < 4; c++) point.rgba[c] = read(rdram, v, kernel::turbo3d_vertex::rgba[c]);
    return point;
}

// The pixel whose centre lies nearest the triangle's centroid, if that centre
// lies inside it, with the colour and alpha shaded there (interpolated
// across the screen: the ribbon faces the camera, so its depth hardly varies).
std::optional<ShadedPoint> shaded_pixel(const ShadedPoint (&t)[3]) {
    const double cx = (t[0].at.x + t[1].at.x + t[2].at.x) / 3, cy = (t[0].at.y + t[1].at.y + t[2].at.y) / 3;
    const double px = std::floor(cx) + 0.5, py = std::floor(cy) + 0.5;
    const auto edge = [](const ScreenPoint& a, const ScreenPoint& b, double x, double y) {
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    };
    const double area = edge(t[0].at, t[1].at, t[2].at.x, t[2].at.y);
    if (std::abs(area) < 1) return std::nullopt;
    const double w0 = edge(t[1].at, t[2].at, px, py) / area, w1 = edge(t[2].at, t[0].at, px, py) / area;
    const double w2 = 1 - w0 - w1;
    // Away from the edges, which the rasteriser may give either side.
    constexpr double inside = 0.1;
    if (w0 < inside || w1 < inside || w2 < inside) return std::nullopt;
    ShadedPoint pixel{{px, py}, {}};
    for (uint32_t c = 0; c < 4; c++) pixel.rgba[c] = w0 * t[0].rgba[c] + w1 * t[1].rgba[c] + w2 * t[2].rgba[c];
    return pixel;
}

} // namespace

std::vector<Region> trail_picture(uint8_t* rdram) {
    // The newest segment of each drawn trail, triangle by triangle: the
    // colour and alpha shaded at a pixel inside it, blended over the back
    // picture where the ribbon crosses it.
    std::vector<Region> regions;
    const int back_top = layer_top(rdram, stage_back);
    const int back_bottom = back_top + int(stage_back.height) - stage_back_trim;
    for (uint32_t side = 0; side < 2; side++) {
        const std::vector<uint32_t> segments = drawn_trail_segments(rdram, side);
        if (segments.empty()) continue;
        const uint32_t segment = segments.back();
        const uint32_t triangles = read(rdram, segment, kernel::trail_segment::triangles);
        if (triangles < kseg0) continue; // no list for its vertex count: nothing drawn to check
        for (int32_t k = 0; k < read(rdram, segment, kernel::trail_segment::triangle_count); k++) {
            ShadedPoint corners[3];
            bool seen = true;
            for (uint32_t c = 0; c < 3; c++) {
                const auto v = trail_vertex(rdram, segment, read_u8(rdram, triangles + 4 * uint32_t(k) + c));
                seen = seen && v.has_value();
                if (v) corners[c] = *v;
            }
            const auto pixel = seen ? shaded_pixel(corners) : std::nullopt;
            if (!pixel) continue;
            const int x = int(pixel->at.x), y = int(pixel->at.y);
            if (y <= back_top || y >= back_bottom) continue;
            const double* rgba = pixel->rgba;
            const Rgb shade{int(std::lround(rgba[0])), int(std::lround(rgba[1])), int(std::lround(rgba[2]))};
            Region region = around(side == 0 ? "player 1's trail" : "player 2's trail", {x + 0.5, y + 0.5}, 0,
                                   blend(shade, layer_colour(rdram, stage_back, x), int(std::lround(rgba[3]))),
                                   blended);
            region.in_window = false;
            regions.push_back(region);
        }
    }
    return regions;
}

std::vector<Region> dust_picture(uint8_t* rdram) {
    // Each puff stands at the fighter's feet facing the camera; half of it
    // lies under the floor, so its upper half is checked, half its size
    // above the ground.
    std::vector<Region> regions;
    for (uint32_t dust : drawn_dust(rdram)) {
        WorldPoint above = position_of(rdram, dust);
        above.y -= dust_half_size / 2;
        if (const auto at = project(rdram, models::view_proj_mtx.address, above)) {
            regions.push_back(shaded(around("dust", *at, 1, {}), dust_colour));
        }
    }
    return regions;
}

std::vector<Region> winner_picture(uint8_t* rdram) {
    // The announcement stands in the default view, made at the origin.
    std::vector<Region> regions = bars(rdram);
    const WorldPoint corners[2] = {{-double(message_half_width), double(message_top), 0},
                                   {double(message_half_width), double(message_bottom), 0}};
    const auto a = project(rdram, models::default_view_proj_mtx.address, corners[0]);
    const auto b = project(rdram, models::default_view_proj_mtx.address, corners[1]);
    if (a && b) {
        // Edges are left to the rasteriser and the window's filter: the
        // pixels two inside the first and last ones the square covers.
        regions.push_back(shaded({"winner's message", int(std::ceil(a->x)) + 2, int(std::ceil(a->y)) + 2,
                                  int(std::floor(b->x)) - 2, int(std::floor(b->y)) - 2, {}, plain},
                                 win_colour));
    }
    return regions;
}

std::vector<Region> next_round_picture(uint8_t* rdram) {
    // Full bars, the winner's first marker won, the clock back at its start.
    std::vector<Region> regions = bars(rdram);
    append(regions, markers(rdram));
    append(regions, clock_digits(round_seconds));
    return regions;
}

} // namespace quellmar::test
