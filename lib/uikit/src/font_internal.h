#pragma once
// Faces, sized instances and the glyph atlas behind FontEngine.
#include "uikit/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace uikit {

struct FaceFile {
    std::shared_ptr<const std::vector<uint8_t>> data;
    std::string source;
    int face_index = 0;
    std::string family;
    FontStyle style = FontStyle::Normal;
    int weight = 400;
    bool fallback = false;
};

class FontInstance {
public:
    FontInstance(FT_Library library, const FaceFile& file, float size);
    ~FontInstance();
    FontInstance(const FontInstance&) = delete;
    FontInstance& operator=(const FontInstance&) = delete;

    bool valid() const { return face_ != nullptr; }
    bool has_glyph(uint32_t codepoint) const { return FT_Get_Char_Index(face_, codepoint) != 0; }

    const FaceFile& file;
    float size;
    FT_Face face_ = nullptr;
    hb_font_t* hb_font = nullptr;
    FontMetrics metrics;
    std::unordered_map<uint32_t, GlyphImage> glyphs;
    std::vector<FontInstance*> fallbacks; // same size, in loading order
    // Layout measures the same words many times per frame; shaping results are kept
    // per text and letter spacing (cleared when it grows past a bound).
    std::unordered_map<std::string, ShapedText> shape_cache;
    bool fallbacks_resolved = false;
};

// Shelf-packed RGBA pages: white pixels with glyph coverage in alpha.
class GlyphAtlas {
public:
    static constexpr int page_size = 1024;

    // Reserves a w x h area; false when the glyph cannot fit on any page.
    bool allocate(int w, int h, int& page, int& x, int& y);
    uint8_t* pixels(int page) { return pages_[size_t(page)].pixels.data(); }
    const uint8_t* pixels(int page) const { return pages_[size_t(page)].pixels.data(); }
    void touch(int page) { ++pages_[size_t(page)].version; }
    uint32_t version(int page) const { return pages_[size_t(page)].version; }
    int page_count() const { return int(pages_.size()); }
    void clear() { pages_.clear(); }

private:
    struct Page {
        std::vector<uint8_t> pixels;
        int shelf_x = 0;
        int shelf_y = 0;
        int shelf_height = 0;
        uint32_t version = 1;
    };
    std::vector<Page> pages_;
};

} // namespace uikit
