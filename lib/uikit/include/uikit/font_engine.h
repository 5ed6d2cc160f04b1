#pragma once
// Fonts: faces loaded from files (FreeType), shaped with HarfBuzz (kerning and
// ligatures come from the face), rasterised on demand into glyph atlas pages.
#include "uikit/property.h"
#include "uikit/types.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

class FontInstance; // one face at one pixel size

struct FontMetrics {
    float ascent = 0.0f;       // above the baseline, pixels
    float descent = 0.0f;      // below the baseline, pixels (positive)
    float line_spacing = 0.0f; // the face's own distance between baselines
    float underline_position = 0.0f;
};

struct ShapedGlyph {
    FontInstance* font = nullptr; // the face that has the glyph (a fallback face for missing ones)
    uint32_t glyph_index = 0;
    float x = 0.0f; // pen position of the glyph origin relative to the run start
    float y = 0.0f; // vertical offset from the baseline (down positive)
};

struct ShapedText {
    std::vector<ShapedGlyph> glyphs;
    float width = 0.0f;
};

// A glyph's place in an atlas page.
struct GlyphImage {
    int page = -1;    // -1 for glyphs with no pixels (spaces)
    Vector2f size;    // pixels
    Vector2f bearing; // top-left corner relative to the glyph origin (y down)
    Vector2f uv0, uv1;
};

class FontEngine {
public:
    FontEngine();
    ~FontEngine();
    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    // Loads every face of a font file. A fallback face supplies glyphs other faces lack.
    // The family, weight and style come from the file unless weight is given (not 0).
    bool load_face(const std::filesystem::path& path, bool fallback_face = false, int weight = 0);
    bool load_face_from_memory(std::vector<uint8_t> data, const std::string& source_name, bool fallback_face = false,
                               int weight = 0);

    // The best face of a family (any family when unknown) at a size; null when no face is loaded.
    FontInstance* get_font(const std::string& family, FontStyle style, int weight, float size);

    const FontMetrics& metrics(FontInstance* font) const;
    // Shapes one line of UTF-8 text; letter spacing is added after every glyph.
    ShapedText shape(FontInstance* font, std::string_view text, float letter_spacing);
    float string_width(FontInstance* font, std::string_view text, float letter_spacing);

    // Rasterises (once) and returns where a glyph sits in the atlas.
    const GlyphImage& glyph_image(FontInstance* font, uint32_t glyph_index);
    int atlas_page_count() const;
    int atlas_page_size() const;
    const uint8_t* atlas_page_pixels(int page) const; // RGBA8
    uint32_t atlas_page_version(int page) const;      // grows with every change to the page

    void clear(); // forgets every face (tests)
    // Changes whenever faces are loaded or cleared (never 0).
    uint32_t generation() const;
    // get_font for a computed style, remembered in the style until faces change.
    FontInstance* font_for(const struct ComputedValues& values);

private:
    ShapedText shape_uncached(FontInstance* font, std::string_view text, float letter_spacing);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process-wide font engine (faces are shared by every context). Faces are loaded at
// start-up; after that only the thread that updates and draws the contexts uses it.
FontEngine& font_engine();

} // namespace uikit
