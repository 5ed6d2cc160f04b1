// The front screens' pictures: the title, the white flash that builds the
// main menu, the main menu and the player selection.
#include "front_pictures.h"

#include "game_common/memory.h"
#include "game_kernel/memory_map.h"
#include "game_test/front_screens.h"
#include "game_test/selection_screen.h"
#include "picture_rules.h"

namespace quellmar::test {

namespace {

// The screen's border rows and columns, which the presentation's filter
// blends with the black around the picture, are left out.
constexpr int border = 2;

Region whole_screen(const std::string& what, Rgb colour, int tolerance = plain) {
    return block(what, border, border, frame_width - 2 * border, frame_height - 2 * border, colour, tolerance);
}

// Bands of the whole width, between two rows.
Region band(const std::string& what, int top, int bottom, Rgb colour) {
    return block(what, border, top, frame_width - 2 * border, bottom - top, colour);
}

} // namespace

std::vector<Region> title_picture(uint8_t*) {
    // The title clears the whole screen in its colour; its text is still
    // below the screen.
    return {whole_screen("clear colour", fill_colour(title_clear_colour))};
}

std::vector<Region> flash_picture(uint8_t* rdram) {
    // The flash's quad over the title: the quad's vertices (of the frame
    // before's framebuffer) hold its grey and its alpha, the fade level.
    const uint32_t vertex = kernel::screen_quads.address + 64 * (1 - read(rdram, kernel::framebuffer_index));
    const int grey = read_u8(rdram, vertex + 12);
    const int alpha = read_u8(rdram, vertex + 15);
    return {whole_screen("flash over the title", blend({grey, grey, grey}, fill_colour(title_clear_colour), alpha),
                         blended)};
}

std::vector<Region> menu_picture(uint8_t*) {
    const int x = menu_title_place[0], y = menu_title_place[1];
    const Rgb background = colour_of(menu_background_colour);
    return {band("background above the title", border, y, background),
            band("background below the title", y + menu_title_height, frame_height - border, background),
            block("title element", x, y, menu_title_width, menu_title_height, colour_of(menu_title_colour))};
}

std::vector<Region> selection_picture(uint8_t*) {
    // Every element stands on one row of 8-pixel blocks; the background
    // shows above and below it (the rows above it the background does not
    // reach keep what earlier frames left).
    const Rgb background = colour_of(selection_background_colour);
    const int below = selection_row + static_cast<int>(selection_element_size);
    return {band("background above the elements", selection_background_top, selection_row, background),
            band("background below the elements", below, frame_height - border, background)};
}

} // namespace quellmar::test
