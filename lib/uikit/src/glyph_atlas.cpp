/*
 * Places glyph rectangles on square RGBA pages in shelves. Rows fill left to right, and each new
 * row starts below the tallest item of the row before. A page with no room below is skipped, and a
 * new page is added only after all existing pages have been tried.
 */
#include "font_internal.h"

namespace uikit {

bool GlyphAtlas::allocate(int w, int h, int& page, int& x, int& y) {
    constexpr int padding = 1; // keeps bilinear sampling from bleeding between glyphs
    const int pw = w + padding, ph = h + padding;
    if (pw > page_size || ph > page_size) return false;
    for (size_t i = 0; i <= pages_.size(); ++i) {
        if (i == pages_.size()) {
            Page fresh;
            fresh.pixels.assign(size_t(page_size) * page_size * 4, 0);
            // New pages start with the first three bytes of each pixel at 255 and the fourth at 0.
            for (size_t p = 0; p < fresh.pixels.size(); p += 4)
                fresh.pixels[p] = fresh.pixels[p + 1] = fresh.pixels[p + 2] = 255;
            pages_.push_back(std::move(fresh));
        }
        Page& p = pages_[i];
        if (p.shelf_x + pw > page_size) {
            p.shelf_y += p.shelf_height;
            p.shelf_x = 0;
            p.shelf_height = 0;
        }
        if (p.shelf_y + ph > page_size) continue;
        page = int(i);
        x = p.shelf_x;
        y = p.shelf_y;
        p.shelf_x += pw;
        if (ph > p.shelf_height) p.shelf_height = ph;
        return true;
    }
    return false;
}

} // namespace uikit
