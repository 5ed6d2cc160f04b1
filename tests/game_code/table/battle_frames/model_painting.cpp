/*
 * Paints the frame's models into an ExpectedFrame. known_models names the model records the scene
 * holds: the two fighters, then dust, hit sparks and announcements found on the object list, each
 * with its candidate textures. paint_models walks the draw list, matches each entry to a known
 * model, and threads one TextureModes through every object in draw order, so tiles loaded by one
 * object's RDP commands serve later ones. paint_object rasters each triangle, testing and writing
 * depth as the render state and other modes allow, and colours each sample from the texels or from
 * the shade. Failures go to the frame under the model's name, with texturing failures reported
 * once per drawn model.
 */
#include "model_painting.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "announcement.h"
#include "battle_record.h"
#include "game_common/memory.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_test/battle_effects.h"
#include "game_test/battle_fighters.h"
#include "game_test/battle_hud.h"
#include "game_test/battle_stage.h"
#include "game_test/frame_data.h"
#include "model_nodes.h"
#include "picture_rules.h"
#include "texel_colours.h"
#include "triangle_raster.h"

namespace quellmar::test {

namespace {

// Render state bit that lets the other modes' depth compare and update flags take effect.
constexpr uint32_t state_zbuffer = 0x1;
// Render state bit that selects texels over shade for the colour.
constexpr uint32_t state_textured = 0x2;

// A model of the frame the cartridge's records describe.
struct KnownModel {
    // A draw entry belongs to this model when its address lies inside the record.
    uint32_t record;
    std::string name;
    std::vector<TexelPicture> textures; // any of them: the records do not tell which one the frame shows
    // Required models have their shape declared before painting, so the shape exists even when no
    // draw reaches it.
    bool required;
};

std::vector<KnownModel> known_models(uint8_t* rdram) {
    std::vector<KnownModel> known;
    const uint32_t spark_template = read(rdram, fighting::hit_spark_model);
    for (uint32_t side = 0; side < 2; side++) {
        const uint32_t object = fighter_object(rdram, side);
        known.push_back({read(rdram, object, kernel::game_object::model), side == 0 ? "fighter 1" : "fighter 2",
                         {texel_picture(fighter_model(side), 0)}, false});
    }
    for (uint32_t object = read(rdram, kernel::object_list); object != 0;
         object = read(rdram, object, kernel::game_object::next)) {
        const uint32_t record = read(rdram, object, kernel::game_object::model);
        // Objects with no record, or with one outside RDRAM, name no model.
        if (record == 0 || !in_rdram(record, models::model_record::size)) continue;
        if (object == fighter_object(rdram, 0) || object == fighter_object(rdram, 1)) continue;
        // Checked in order: the sprite3d update marks dust, the spark template marks a hit spark,
        // and anything else is read as an announcement.
        if (read(rdram, object, kernel::game_object::update) == models::address_of::sprite3d_update) {
            known.push_back({record, "dust", {texel_picture(dust_model(), 0)}, false});
        } else if (read(rdram, record, models::model_record::model_template_ptr) == spark_template) {
            known.push_back({record, "hit spark", {texel_picture(spark_model(2), 0)}, true});
        } else {
            const Announcement message = announcement_of(rdram, record);
            known.push_back({record, message.name, {texel_picture(announcement(message.colour), 0)}, false});
        }
    }
    return known;
}

const KnownModel* owner_of(const std::vector<KnownModel>& known, uint32_t entry) {
    for (const KnownModel& model : known) {
        // Draw entries lie inside their model record, so any address within the record's size
        // matches, not only its start.
        if (entry >= model.record && entry < model.record + models::model_record::size) return &model;
    }
    return nullptr;
}

std::optional<ColourRange> texels_of(const KnownModel& model, const TextureSampling& sampling, double s, double t) {
    std::optional<ColourRange> range;
    for (const TexelPicture& picture : model.textures) {
        const auto colour = filtered_colour(picture, sampling, s, t);
        // One candidate that cannot be filtered leaves no colour at all; otherwise the range
        // widens to cover every candidate, so red 10 from one texture and 14 from another gives
        // 10..14.
        if (!colour) return std::nullopt;
        if (range) {
            range->widen(*colour);
        } else {
            range = colour;
        }
    }
    return range;
}

// Why a model's textures cannot be painted as the object's modes read them,
// or nothing.
std::optional<std::string> unpainted(const KnownModel& model, const std::optional<TextureSampling>& sampling) {
    for (const TexelPicture& picture : model.textures) {
        // The first texture that cannot be painted gives the reason.
        if (std::optional<std::string> why = unpainted(sampling, picture)) return why;
    }
    return std::nullopt;
}

// `reported`: whether the model's texturing has failed already, which it
// does once.
void paint_object(ExpectedFrame& frame, const KnownModel& model, const NodeObject& node,
                  const std::optional<TextureSampling>& sampling, bool& reported) {
    const int shape = frame.shape(model.name, plain, true, state_dither);
    const bool textured = (node.render_state & state_textured) != 0;
    if (textured) {
        // Sampling is checked only for textured nodes; untextured ones never read it.
        if (const std::optional<std::string> why = unpainted(model, sampling)) {
            if (!reported) frame.fail(model.name, *why);
            reported = true;
            return;
        }
    }
    const bool zbuffer = (node.render_state & state_zbuffer) != 0;
    // Depth compare and update count only when the z-buffer bit is set.
    const bool compare = zbuffer && (node.othermode_low & othermode_depth_compare) != 0;
    const bool update = zbuffer && (node.othermode_low & othermode_depth_update) != 0;
    for (const auto& triangle : node.triangles) {
        ClipVertex corners[3];
        bool known = true;
        for (uint32_t c = 0; c < 3; c++) {
            // A bad index fails this triangle alone, and the rest are still drawn.
            if (triangle[c] >= node.vertices.size()) {
                known = false;
                break;
            }
            const NodeVertex& v = node.vertices[triangle[c]];
            corners[c] = transform(node.matrix, v.x, v.y, v.z);
            // The attribute order s, t, r, g, b, a is what the raster callback reads back as a[0]
            // to a[5].
            corners[c].attributes = {v.s, v.t, v.rgba[0], v.rgba[1], v.rgba[2], v.rgba[3]};
        }
        if (!known) {
            frame.fail(model.name, "a triangle names a vertex its object does not have");
            continue;
        }
        raster_triangle_at_pixels(corners[0], corners[1], corners[2], [&](int sx, int sy, double depth, const auto& a) {
            // Samples farther than the frame's depth are left as they are.
            if (compare && !frame.nearer(sx, sy, depth)) return;
            std::optional<ColourRange> colour;
            if (textured) {
                colour = texels_of(model, *sampling, a[0], a[1]);
                if (!colour) {
                    if (!reported) {
                        char text[96];
                        std::snprintf(text, sizeof(text), "texel %.1f, %.1f lies outside its texture", a[0], a[1]);
                        frame.fail(model.name, text);
                    }
                    reported = true;
                    // Only this sample is skipped, and the message is given once per drawn model.
                    return;
                }
            } else {
                // Shade uses red, green and blue only, and the range collapses to that one colour.
                const Channels shade{a[2], a[3], a[4]};
                colour = ColourRange{shade, shade};
            }
            frame.paint(sx, sy, shape, *colour);
            // Depth is written only for samples that were painted.
            if (update) frame.write_depth(sx, sy, depth);
        });
    }
}

} // namespace

void paint_models(ExpectedFrame& frame, uint8_t* rdram) {
    std::vector<std::string> problems;
    const std::vector<DrawnModel> drawn = drawn_models(rdram, problems);
    for (const std::string& problem : problems) frame.fail("models", problem);
    const std::vector<KnownModel> known = known_models(rdram);
    for (const KnownModel& model : known) {
        if (model.required) frame.shape(model.name, plain, true, state_dither);
    }
    // The objects' states set the other modes whole; their RDP commands load
    // the textures and set the tiles, which later objects of a batch share.
    TextureModes modes;
    for (const DrawnModel& model : drawn) {
        const KnownModel* owner = owner_of(known, model.record);
        if (owner == nullptr) {
            char text[64];
            // The entry's address is printed as eight hex digits.
            std::snprintf(text, sizeof(text), "a draw entry at %08x of no model the pictures know", model.record);
            frame.fail("models", text);
            continue;
        }
        // Reset for each drawn model, so every entry can report its own texturing failure once.
        bool reported = false;
        for (const NodeObject& node : model.objects) {
            // The high other-mode word is set before the object's RDP commands run, so the
            // commands' texture state applies on top of it.
            modes.set_othermode_high(node.othermode_high);
            follow_commands(rdram, node.rdp_commands, modes);
            paint_object(frame, *owner, node, modes.sampling(), reported);
        }
    }
}

} // namespace quellmar::test
