/*
 * Loads font files into faces, picks a face per family, style, weight and size, shapes UTF-8 text
 * with HarfBuzz and rasterises glyphs with FreeType into a shared atlas. Loaded faces live in
 * Impl::files, and sized FontInstances are created lazily per face and size in Impl::instances,
 * with face choices memoised in Impl::chosen. Shaping splits text into runs by which face, primary
 * or fallback, has each character, and results are cached per instance. Loading or clearing faces
 * bumps a generation counter, so ComputedValues re-resolve their font through font_for.
 */
#include "font_internal.h"
#include "uikit/computed_values.h"
#include "uikit/log.h"

#include <hb-ft.h>
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

namespace uikit {

FontInstance::FontInstance(FT_Library library, const FaceFile& f, float s) : file(f), size(s) {
    // FreeType reads the shared buffer in place, and FaceFile keeps that buffer alive through its
    // shared_ptr. On failure face_ stays null and valid() reports false.
    if (FT_New_Memory_Face(library, f.data->data(), FT_Long(f.data->size()), f.face_index, &face_)) {
        face_ = nullptr;
        return;
    }
    // The size is passed in 26.6 fixed point at 72 dpi, so one point equals one pixel: a size of
    // 12.5 is passed as 800.
    if (FT_Set_Char_Size(face_, 0, FT_F26Dot6(std::lround(size * 64.0f)), 72, 72)) {
        // Bitmap-only faces offer fixed sizes; take the first.
        if (face_->num_fixed_sizes > 0) FT_Select_Size(face_, 0);
    }
    hb_font = hb_ft_font_create_referenced(face_);
    const FT_Size_Metrics& m = face_->size->metrics;
    // FreeType size metrics are 26.6 fixed point, so dividing by 64 gives pixels. Descent is
    // negated so that it is positive below the baseline.
    metrics.ascent = float(m.ascender) / 64.0f;
    metrics.descent = -float(m.descender) / 64.0f;
    metrics.line_spacing = float(m.height) / 64.0f;
    if (face_->units_per_EM != 0) {
        // The underline position is in font units, so it is scaled by size over units per em: -100
        // units at size 16 with 2048 units per em gives 0.78125.
        metrics.underline_position = -float(face_->underline_position) * size / float(face_->units_per_EM);
    }
}

FontInstance::~FontInstance() {
    // The HarfBuzz font is released before the face it was built on.
    if (hb_font) hb_font_destroy(hb_font);
    if (face_) FT_Done_Face(face_);
}

struct FontEngine::Impl {
    FT_Library library = nullptr;
    std::vector<std::unique_ptr<FaceFile>> files;
    // Keyed by face address and size in 1/64 pixels. FaceFiles are held by unique_ptr, so their
    // addresses stay stable while they are loaded.
    std::map<std::pair<const FaceFile*, int>, std::unique_ptr<FontInstance>> instances;
    GlyphAtlas atlas;
    GlyphImage empty_glyph;
    // Face choice by (family, style, weight, size); emptied whenever faces change.
    std::unordered_map<std::string, FontInstance*> chosen;
    // font_for compares this with the generation stored in ComputedValues. Every load or clear
    // increments it, so cached font pointers are looked up again.
    uint32_t generation = 1;

    Impl() {
        if (FT_Init_FreeType(&library)) library = nullptr;
    }
    ~Impl() {
        // Instances are destroyed first because their faces belong to the library that
        // FT_Done_FreeType tears down.
        instances.clear();
        if (library) FT_Done_FreeType(library);
    }

    FontInstance* instance(const FaceFile& file, float size) {
        const int key = int(std::lround(size * 64.0f));
        // operator[] inserts an empty slot. A face that fails to open is erased again, so a later
        // call retries instead of finding an empty entry.
        auto& slot = instances[{&file, key}];
        if (!slot) {
            slot = std::make_unique<FontInstance>(library, file, size);
            if (!slot->valid()) {
                slot.reset();
                instances.erase({&file, key});
                return nullptr;
            }
        }
        return slot.get();
    }

    void resolve_fallbacks(FontInstance& font) {
        if (font.fallbacks_resolved) return;
        font.fallbacks_resolved = true;
        for (const auto& f : files) {
            if (!f->fallback || f.get() == &font.file) continue;
            // The fallbacks are every fallback-flagged file except the font's own, at the same
            // size and in loading order. Files that fail to open are skipped.
            if (FontInstance* fb = instance(*f, font.size)) font.fallbacks.push_back(fb);
        }
    }
};

namespace {

bool equals_nocase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Decodes one UTF-8 sequence; invalid bytes read as U+FFFD and advance by one.
uint32_t decode_utf8(std::string_view s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is
    // 4. Any other lead byte, or a sequence running past the end, yields U+FFFD.
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + size_t(length) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    uint32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < length; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
        // Each continuation byte must be 10xxxxxx and contributes six bits. For "é" (C3 A9) the
        // result is 0x03 << 6 | 0x29 = 0xE9.
        if ((cc >> 6) != 2) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += size_t(length);
    return cp;
}

} // namespace

FontEngine::FontEngine() : impl_(std::make_unique<Impl>()) {}
FontEngine::~FontEngine() = default;

bool FontEngine::load_face(const std::filesystem::path& path, bool fallback_face, int weight) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        log_warning("cannot read font '" + path.string() + "'");
        return false;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return load_face_from_memory(std::move(data), path.string(), fallback_face, weight);
}

bool FontEngine::load_face_from_memory(std::vector<uint8_t> bytes, const std::string& source, bool fallback_face,
                                       int weight) {
    if (!impl_->library) return false;
    auto data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    FT_Face probe;
    // Face index -1 only probes the file and reports in num_faces how many faces it holds.
    if (FT_New_Memory_Face(impl_->library, data->data(), FT_Long(data->size()), -1, &probe)) {
        log_warning("'" + source + "' is not a font file");
        return false;
    }
    const FT_Long face_count = probe->num_faces;
    FT_Done_Face(probe);
    bool any = false;
    for (FT_Long index = 0; index < face_count; ++index) {
        FT_Face face;
        if (FT_New_Memory_Face(impl_->library, data->data(), FT_Long(data->size()), index, &face)) continue;
        auto f = std::make_unique<FaceFile>();
        f->data = data;
        f->source = source;
        f->face_index = int(index);
        f->family = face->family_name ? face->family_name : "";
        f->style = (face->style_flags & FT_STYLE_FLAG_ITALIC) ? FontStyle::Italic : FontStyle::Normal;
        // The weight starts from FreeType's bold flag (700 or 400). It is replaced by the OS/2
        // weight class when that lies in 100..1000, and a non-zero weight argument overrides both.
        f->weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            os2 && os2->usWeightClass >= 100 && os2->usWeightClass <= 1000) {
            f->weight = os2->usWeightClass;
        }
        if (weight != 0) f->weight = weight;
        f->fallback = fallback_face;
        FT_Done_Face(face);
        impl_->files.push_back(std::move(f));
        any = true;
    }
    // The caches are reset even when no face was added.
    impl_->chosen.clear();
    ++impl_->generation;
    // Fallback lists of existing instances may now be incomplete.
    for (auto& [key, instance] : impl_->instances) {
        instance->fallbacks.clear();
        instance->fallbacks_resolved = false;
        // Cached shapes were split into runs using the old fallback lists, so they are dropped as
        // well.
        instance->shape_cache.clear();
    }
    return any;
}

FontInstance* FontEngine::get_font(const std::string& family, FontStyle style, int weight, float size) {
    // A non-positive size, or an engine with no faces, gives nullptr.
    if (size <= 0.0f || impl_->files.empty()) return nullptr;
    // Larger requests all share the 2048 instance.
    size = std::min(size, 2048.0f);
    std::string key = family;
    key.push_back('\0');
    // The key holds the family, a NUL separator, then the raw bytes of size, style and weight, so
    // equal requests map to one entry.
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.push_back(char(style));
    key.append(reinterpret_cast<const char*>(&weight), sizeof weight);
    if (auto it = impl_->chosen.find(key); it != impl_->chosen.end()) return it->second;
    const FaceFile* best = nullptr;
    int best_score = 0;
    auto consider = [&](const std::string& wanted) {
        for (const auto& f : impl_->files) {
            // Fallback faces are never chosen here; they only supply characters the chosen face
            // lacks.
            if (f->fallback || !equals_nocase(f->family, wanted)) continue;
            // Lower scores are better, and a style mismatch costs 10000, more than any weight gap.
            // Asking for italic 700, an italic 400 face scores 300 and beats a normal 700 face at
            // 10000.
            const int score = (f->style == style ? 0 : 10000) + std::abs(f->weight - weight);
            if (!best || score < best_score) {
                best = f.get();
                best_score = score;
            }
        }
    };
    consider(family);
    // An unknown family falls back to the first family loaded, then to any face.
    if (!best) consider(impl_->files.front()->family);
    // If the first file is itself a fallback face, consider skips it and that file is used
    // directly.
    if (!best) best = impl_->files.front().get();
    FontInstance* font = best ? impl_->instance(*best, size) : nullptr;
    impl_->chosen.emplace(std::move(key), font);
    return font;
}

const FontMetrics& FontEngine::metrics(FontInstance* font) const {
    static const FontMetrics none;
    return font ? font->metrics : none;
}

ShapedText FontEngine::shape(FontInstance* font, std::string_view text, float letter_spacing) {
    if (!font || text.empty()) return {};
    std::string key(text);
    key.append(reinterpret_cast<const char*>(&letter_spacing), sizeof letter_spacing);
    if (auto it = font->shape_cache.find(key); it != font->shape_cache.end()) return it->second;
    // Once the cache holds more than 8192 entries it is emptied entirely rather than trimmed.
    if (font->shape_cache.size() > 8192) font->shape_cache.clear();
    ShapedText out = shape_uncached(font, text, letter_spacing);
    font->shape_cache.emplace(std::move(key), out);
    return out;
}

float FontEngine::string_width(FontInstance* font, std::string_view text, float letter_spacing) {
    if (!font || text.empty()) return 0.0f;
    std::string key(text);
    key.append(reinterpret_cast<const char*>(&letter_spacing), sizeof letter_spacing);
    // Reads the cache directly, so only the width is returned without copying the glyph list. On a
    // miss, shape() fills the cache.
    if (auto it = font->shape_cache.find(key); it != font->shape_cache.end()) return it->second.width;
    return shape(font, text, letter_spacing).width;
}

ShapedText FontEngine::shape_uncached(FontInstance* font, std::string_view text, float letter_spacing) {
    ShapedText out;
    impl_->resolve_fallbacks(*font);

    // Split the text into runs by the face that has each character.
    struct Run {
        FontInstance* font;
        size_t start, end;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const uint32_t cp = decode_utf8(text, i);
        FontInstance* chosen = font;
        // Space and control characters (up to U+0020) stay with the primary face, so they do not
        // split runs. Other characters go to the first fallback, in loading order, that has the
        // glyph, or stay with the primary face when none has it.
        if (cp > 0x20 && !font->has_glyph(cp)) {
            for (FontInstance* fb : font->fallbacks) {
                if (fb->has_glyph(cp)) {
                    chosen = fb;
                    break;
                }
            }
        }
        if (!runs.empty() && runs.back().font == chosen && runs.back().end == start)
            runs.back().end = i;
        else
            runs.push_back({chosen, start, i});
    }

    float pen = 0.0f;
    hb_buffer_t* buffer = hb_buffer_create();
    for (const Run& run : runs) {
        hb_buffer_clear_contents(buffer);
        // The whole text is added as context and only the run's byte range is shaped, so HarfBuzz
        // sees the neighbouring characters.
        hb_buffer_add_utf8(buffer, text.data(), int(text.size()), unsigned(run.start), int(run.end - run.start));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(run.font->hb_font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned g = 0; g < count; ++g) {
            // HarfBuzz positions are in 26.6 units. y_offset is negated because y grows downward
            // here.
            out.glyphs.push_back(
                {run.font, info[g].codepoint, pen + float(pos[g].x_offset) / 64.0f, -float(pos[g].y_offset) / 64.0f});
            // Letter spacing follows every glyph, the last one included: two glyphs advancing 640
            // units each with spacing 1 give a width of 10 + 1 + 10 + 1 = 22.
            pen += float(pos[g].x_advance) / 64.0f + letter_spacing;
        }
    }
    hb_buffer_destroy(buffer);
    out.width = pen;
    return out;
}

const GlyphImage& FontEngine::glyph_image(FontInstance* font, uint32_t glyph_index) {
    if (!font) return impl_->empty_glyph;
    auto it = font->glyphs.find(glyph_index);
    if (it != font->glyphs.end()) return it->second;
    // The entry is created before rendering. A glyph that fails to load, is empty or finds no
    // atlas space therefore keeps its default image and is not retried.
    GlyphImage& image = font->glyphs[glyph_index];
    FT_Face face = font->face_;
    if (FT_Load_Glyph(face, glyph_index, FT_LOAD_DEFAULT) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
        return image;
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int w = int(bitmap.width), h = int(bitmap.rows);
    if (w == 0 || h == 0) return image;
    int page, x, y;
    if (!impl_->atlas.allocate(w, h, page, x, y)) return image;
    uint8_t* pixels = impl_->atlas.pixels(page);
    const int size = GlyphAtlas::page_size;
    for (int row = 0; row < h; ++row) {
        const uint8_t* src = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
        for (int col = 0; col < w; ++col) {
            uint8_t coverage;
            // Mono bitmaps pack eight pixels per byte, high bit first. BGRA bitmaps give their
            // alpha byte, and all other bitmaps one grey byte per pixel.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                coverage = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA)
                coverage = src[col * 4 + 3];
            else
                coverage = src[col];
            // Only the alpha byte of each RGBA atlas pixel is written.
            pixels[(size_t(y + row) * size + size_t(x + col)) * 4 + 3] = coverage;
        }
    }
    impl_->atlas.touch(page);
    image.page = page;
    image.size = {float(w), float(h)};
    // bitmap_top counts up from the baseline, so it is negated to give a y-down offset.
    image.bearing = {float(face->glyph->bitmap_left), -float(face->glyph->bitmap_top)};
    image.uv0 = {float(x) / size, float(y) / size};
    image.uv1 = {float(x + w) / size, float(y + h) / size};
    return image;
}

int FontEngine::atlas_page_count() const { return impl_->atlas.page_count(); }
int FontEngine::atlas_page_size() const { return GlyphAtlas::page_size; }
const uint8_t* FontEngine::atlas_page_pixels(int page) const { return impl_->atlas.pixels(page); }
uint32_t FontEngine::atlas_page_version(int page) const { return impl_->atlas.version(page); }

uint32_t FontEngine::generation() const { return impl_->generation; }

FontInstance* FontEngine::font_for(const ComputedValues& v) {
    if (v.font_generation != impl_->generation) {
        v.font = get_font(v.font_family, v.font_style, v.font_weight, v.font_size);
        v.font_generation = impl_->generation;
    }
    return v.font;
}

void FontEngine::clear() {
    // chosen holds raw instance pointers and instances refer to their FaceFiles, so they are
    // emptied in that order. The generation bump makes every ComputedValues look its font up
    // again.
    ++impl_->generation;
    impl_->chosen.clear();
    impl_->instances.clear();
    impl_->files.clear();
    impl_->atlas.clear();
}

FontEngine& font_engine() {
    static FontEngine engine;
    return engine;
}

} // namespace uikit
