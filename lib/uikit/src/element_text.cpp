/*
 * Defines text and image elements. ElementText holds a string and draws its shaped fragments as
 * glyph quads, one batch per font atlas page. These batches are cached on the element under the
 * same generation-and-opacity key as box geometry. ElementImage resolves its src against the
 * document's folder, reports the texture size as its intrinsic size and draws one quad over its
 * content box tinted by the image colour. Changing text or src dirties layout.
 */
#include "uikit/element_text.h"

#include "draw_cache.h"
#include "geometry.h"
#include "rml_parser.h"
#include "uikit/context.h"
#include "uikit/document.h"
#include "uikit/draw_context.h"

#include <filesystem>
#include <map>

namespace uikit {

ElementText::ElementText(std::string text) : Element("#text"), text_(std::move(text)) {}

void ElementText::set_text(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    dirty_layout();
}

void ElementText::get_rml(std::string& out) const { out += escape_rml_text(text_); }

void ElementText::render_content(DrawContext& dc) {
    const ComputedValues& v = style_state().values;
    const Colourb colour = dc.apply_opacity(v.colour);
    // Fully transparent text draws nothing and leaves the cache untouched.
    if (colour.a == 0) return;
    FontEngine& fonts = font_engine();
    // One batch per atlas page, kept until the document changes.
    DrawCache& cache = draw_cache_of(*this);
    std::map<int, Geometry>& batches = cache.glyphs;
    if (cache.valid(dc.generation(), dc.opacity())) {
        for (auto& [page, geometry] : batches)
            dc.submit(geometry.vertices, geometry.indices, dc.context().atlas_texture(page));
        return;
    }
    cache.stamp(dc.generation(), dc.opacity());
    batches.clear();
    for (const Fragment& f : fragments_) {
        for (const ShapedGlyph& g : f.glyphs) {
            const GlyphImage& image = fonts.glyph_image(g.font, g.glyph_index);
            // Glyphs with no atlas page produce no quad.
            if (image.page < 0) continue;
            const Rectf rect{f.position.x + g.x + image.bearing.x, f.position.y + g.y + image.bearing.y, image.size.x,
                             image.size.y};
            batches[image.page].add_quad(rect, colour, image.uv0, image.uv1);
        }
    }
    for (auto& [page, geometry] : batches)
        dc.submit(geometry.vertices, geometry.indices, dc.context().atlas_texture(page));
}

ElementImage::ElementImage(std::string tag) : Element(std::move(tag)) {}

namespace {
// Names beginning with "?" are handed to the render interface unchanged; relative
// file names are taken from the document's folder.
std::string resolve_source(Element& e) {
    std::string src = e.get_attribute_or("src");
    if (src.empty() || src[0] == '?') return src;
    std::filesystem::path path(src);
    if (path.is_absolute()) return src;
    // A source URL starting with '[' is not treated as a path. For example, document "ui/main.rml"
    // with src "../img/a.png" gives "img/a.png".
    if (Document* d = e.owner_document(); d && !d->source_url().empty() && d->source_url()[0] != '[') {
        return (std::filesystem::path(d->source_url()).parent_path() / path).lexically_normal().string();
    }
    return src;
}
} // namespace

bool ElementImage::get_intrinsic_dimensions(Vector2f& dimensions) {
    Context* context = this->context();
    const std::string source = resolve_source(*this);
    // With no context or no source the size is zero, but true is still returned.
    if (!context || source.empty()) {
        dimensions = {};
        return true;
    }
    const Context::Texture& t = context->get_texture(source);
    dimensions = {float(t.dimensions.x), float(t.dimensions.y)};
    return true;
}

void ElementImage::render_content(DrawContext& dc) {
    const std::string source = resolve_source(*this);
    if (source.empty()) return;
    const Context::Texture& t = dc.context().get_texture(source);
    // A texture without a handle draws nothing.
    if (!t.handle) return;
    const Box& b = box();
    const Vector2f pos = b.position(BoxArea::Content);
    Geometry g;
    g.add_quad({pos.x, pos.y, b.content.x, b.content.y}, dc.apply_opacity(style_state().values.image_colour));
    dc.submit(g.vertices, g.indices, t.handle);
}

void ElementImage::on_attribute_change(const std::string& name) {
    Element::on_attribute_change(name);
    if (name == "src") dirty_layout();
}

} // namespace uikit
