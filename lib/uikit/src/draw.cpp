/*
 * Draws a laid-out document through the render interface. draw_document first rasterises every
 * glyph, then asks paint_order for a flat list of paint steps and hands each one to draw_step.
 * draw_step sets scissor, origin and opacity before drawing anything. A Box step emits the
 * element's background and borders and then its own content. Any other step emits scrollbars and,
 * with the debugger shown, an outline. ClipState remembers the scissor last sent, so repeated
 * identical clips make no render call. Box geometry is cached per element and rebuilt only when
 * the document generation or the step opacity differs from its stamp.
 */
#include "draw.h"

#include "box_relations.h"
#include "draw_cache.h"
#include "geometry.h"
#include "paint_order.h"
#include "uikit/context.h"
#include "uikit/document.h"
#include "uikit/draw_context.h"
#include "uikit/element_text.h"
#include "uikit/font_engine.h"
#include "uikit/render_interface.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace uikit {

DrawContext::DrawContext(Context& context, RenderInterface& render) : context_(context), render_(render) {}

// Only alpha changes, scaled by the current opacity clamped to [0,1] and rounded. For example,
// alpha 200 at opacity 0.5 gives 100, and an opacity of 1.7 is treated as 1.
Colourb DrawContext::apply_opacity(Colourb c) const {
    c.a = uint8_t(std::lround(float(c.a) * std::clamp(opacity_, 0.0f, 1.0f)));
    return c;
}

void DrawContext::submit(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                         TextureHandle texture) {
    // An empty index list makes no render call at all. Every batch is drawn translated by origin_,
    // which draw_step sets from the paint step.
    if (indices.empty()) return;
    render_.render_geometry(vertices.data(), int(vertices.size()), indices.data(), int(indices.size()), texture,
                            origin_);
}

namespace {

// Tracks whether scissoring is on and which rectangle was last sent, so apply calls the renderer
// only when one of them changes. It must start disabled with no rectangle, matching the renderer's
// state.
struct ClipState {
    RenderInterface& render;
    std::optional<Rectf> applied;
    bool enabled = false;

    void apply(const std::optional<Rectf>& clip) {
        if (!clip) {
            if (enabled) render.enable_scissor_region(false);
            enabled = false;
            applied.reset();
            return;
        }
        if (!enabled) render.enable_scissor_region(true);
        enabled = true;
        // An exactly equal rectangle skips set_scissor_region, so consecutive steps that share a
        // clip cost one call.
        if (applied && applied->x == clip->x && applied->y == clip->y && applied->width == clip->width &&
            applied->height == clip->height)
            return;
        applied = clip;
        // Rounds outward so the pixel scissor covers the whole fractional clip. For example, x
        // 10.4 with width 5.2 gives x0 10 and x1 ceil(15.6)=16, so the width is 6. An inverted
        // rectangle gets size 0.
        const int x0 = int(std::floor(clip->x)), y0 = int(std::floor(clip->y));
        const int x1 = int(std::ceil(clip->right())), y1 = int(std::ceil(clip->bottom()));
        render.set_scissor_region(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    }
};

// Rasterises every glyph the document will draw before any draw call, so glyph atlas
// textures do not change in the middle of a frame.
void prepare_glyphs(Element& e) {
    // Elements that were not laid out are skipped together with their subtree, except text. Text
    // elements return after their own fragments, so children of text are never visited.
    if (!e.layout_state().laid_out && !e.is_text()) return;
    if (e.is_text()) {
        for (const auto& f : static_cast<ElementText&>(e).fragments())
            for (const ShapedGlyph& g : f.glyphs) font_engine().glyph_image(g.font, g.glyph_index);
        return;
    }
    for (int i = 0; i < e.child_count(); ++i) prepare_glyphs(*e.child(i));
}

void draw_scrollbars(DrawContext& dc, Element& e) {
    const Element::LayoutState& s = e.layout_state();
    if (s.scrollbar_width <= 0.0f && s.scrollbar_height <= 0.0f) return;
    const Box& b = s.box;
    const Vector2f padding = b.size(BoxArea::Padding);
    Geometry g;
    const Colourb track = dc.apply_opacity({255, 255, 255, 24});
    const Colourb thumb = dc.apply_opacity({255, 255, 255, 110});
    if (s.scrollbar_width > 0.0f) {
        const float client = e.get_client_height(), total = e.get_scroll_height();
        // The vertical bar runs along the inner right edge of the padding box: left border plus
        // padding width minus bar width. Its height is the client height, so it stops above a
        // horizontal bar.
        const Rectf bar{b.border[Left] + padding.x - s.scrollbar_width, b.border[Top], s.scrollbar_width, client};
        g.add_quad(bar, track);
        // The thumb length is proportional to client/total, with a floor of min(bar height, twice
        // the bar width). For example, bar 100 and width 10 with client 100 and total 1000 give
        // 10, which is raised to 20. Clamping total to at least 1 avoids dividing by zero.
        const float length =
            std::max(std::min(bar.height, 2.0f * s.scrollbar_width), bar.height * client / std::max(total, 1.0f));
        const float range = std::max(0.0f, total - client);
        // Maps scroll position over its range onto the free track. With total 1000, client 100,
        // bar 100 and length 20, the range is 900, so scroll 450 places the thumb at 0.5*80=40.
        const float pos = range > 0.0f ? e.get_scroll_top() / range * (bar.height - length) : 0.0f;
        g.add_quad({bar.x, bar.y + pos, bar.width, length}, thumb);
    }
    if (s.scrollbar_height > 0.0f) {
        const float client = e.get_client_width(), total = e.get_scroll_width();
        const Rectf bar{b.border[Left], b.border[Top] + padding.y - s.scrollbar_height, client, s.scrollbar_height};
        g.add_quad(bar, track);
        const float length =
            std::max(std::min(bar.width, 2.0f * s.scrollbar_height), bar.width * client / std::max(total, 1.0f));
        const float range = std::max(0.0f, total - client);
        const float pos = range > 0.0f ? e.get_scroll_left() / range * (bar.width - length) : 0.0f;
        g.add_quad({bar.x + pos, bar.y, length, bar.height}, thumb);
    }
    // Both bars go out in one untextured batch.
    dc.submit(g.vertices, g.indices, 0);
}

// Builds the shape in border-box local coordinates starting at 0,0; the origin set by draw_step
// places it on screen. Radii are resolved against the border-box width, then fit_radii adjusts
// them before the background and borders are added.
void build_box(DrawContext& dc, Element& e, Geometry& out) {
    const Element::LayoutState& s = e.layout_state();
    const ComputedValues& v = e.style_state().values;
    BoxShape shape;
    const Box& b = s.box;
    const Vector2f size = b.size(BoxArea::Border);
    shape.border_rect = {0.0f, 0.0f, size.x, size.y};
    for (int i = 0; i < 4; ++i) {
        shape.border_width[size_t(i)] = b.border[size_t(i)];
        shape.border_colour[size_t(i)] = dc.apply_opacity(v.border_colour[size_t(i)]);
        shape.radius[size_t(i)] = v.border_radius[size_t(i)].resolve(size.x);
    }
    fit_radii(shape);
    add_background(out, shape, dc.apply_opacity(v.background_colour));
    add_borders(out, shape);
}

void draw_step(DrawContext& dc, ClipState& clip_state, const PaintStep& step, Geometry& scratch) {
    // A step with no opacity is skipped before touching clip, origin or opacity.
    if (step.opacity <= 0.0f) return;
    Element& e = *step.element;
    const ComputedValues& v = e.style_state().values;
    const bool visible = v.visibility == Visibility::Visible;
    // Clip, origin and opacity must be set first, because submit reads the origin and
    // apply_opacity reads the opacity.
    clip_state.apply(step.clip);
    dc.set_origin(step.origin);
    dc.set_opacity(step.opacity);
    if (step.kind == PaintStep::Kind::Box) {
        if (visible && !e.is_text()) {
            DrawCache& cache = draw_cache_of(e);
            // The key includes opacity, so an element painted at a new opacity rebuilds even when
            // the document has not changed.
            if (!cache.valid(dc.generation(), dc.opacity())) {
                cache.stamp(dc.generation(), dc.opacity());
                cache.box.clear();
                build_box(dc, e, cache.box);
            }
            dc.submit(cache.box.vertices, cache.box.indices, 0);
        }
        // Hidden elements draw neither box nor content, but their steps still change clip, origin
        // and opacity.
        if (visible) e.render_content(dc);
        return;
    }
    // Steps of any other kind draw scrollbars for visible scroll containers and, when the debugger
    // is shown, an outline.
    if (visible && is_scroll_container(v)) draw_scrollbars(dc, e);
    if (dc.context().is_debugger_visible()) {
        // One-pixel outline of the border box, unclipped, for finding boxes on screen.
        clip_state.apply(std::nullopt);
        const Vector2f size = e.box().size(BoxArea::Border);
        const Colourb outline{255, 0, 255, 255};
        // scratch is shared by all steps, so it is cleared before each outline is built.
        scratch.clear();
        scratch.add_quad({0, 0, size.x, 1}, outline);
        scratch.add_quad({0, size.y - 1, size.x, 1}, outline);
        scratch.add_quad({0, 0, 1, size.y}, outline);
        scratch.add_quad({size.x - 1, 0, 1, size.y}, outline);
        dc.submit(scratch.vertices, scratch.indices, 0);
    }
}

} // namespace

void draw_document(Context& context, RenderInterface& render, Document& document) {
    prepare_glyphs(document);
    DrawContext dc(context, render);
    dc.set_generation(document.generation());
    ClipState clip_state{render, std::nullopt, false};
    // The transform is cleared before the first step so none from earlier rendering applies.
    render.set_transform(nullptr);
    Geometry scratch;
    std::vector<PaintStep> steps;
    paint_order(document, steps);
    for (const PaintStep& step : steps) draw_step(dc, clip_state, step, scratch);
    // Turns scissoring off after the last step so later rendering is not clipped by the document's
    // final clip.
    clip_state.apply(std::nullopt);
}

} // namespace uikit
