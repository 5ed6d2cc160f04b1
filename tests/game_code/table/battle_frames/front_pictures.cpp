// The front screens' pictures, every pixel of them: the title, the white
// flash that builds the main menu, the main menu and the player selection,
// each with the quads the frame drew over it.
#include "front_pictures.h"

#include <string>

#include "game_common/memory.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_test/front_screens.h"
#include "game_test/selection_screen.h"
#include "picture_rules.h"
#include "screen_quads.h"

namespace quellmar::test {

namespace {

constexpr uint32_t element_hidden = 0x4;

// The title's clear, which covers the whole screen (its text is still below
// the screen).
ExpectedFrame cleared() {
    ExpectedFrame frame;
    frame.fill(0, 0, frame_width, frame_height, frame.shape("colour clear", plain, true),
               ColourRange::of(fill_colour(title_clear_colour)));
    return frame;
}

// The UI elements the frame drew: each shows the same block of the sprite at
// its place, unless hidden or without an image.
void paint_elements(ExpectedFrame& frame, uint8_t* rdram, const std::string& name, int size, Rgb colour) {
    const int shape = frame.shape(name, plain, true);
    for (uint32_t object = read(rdram, kernel::object_list); object != 0;
         object = read(rdram, object, kernel::game_object::next)) {
        if (read(rdram, object, kernel::game_object::update) != kernel::address_of::func_80015724) continue;
        if (read(rdram, object, kernel::game_object::image) == 0) continue;
        if ((read(rdram, object, kernel::game_object::flags) & element_hidden) != 0) continue;
        frame.fill(read(rdram, object, kernel::game_object::position[0]),
                   read(rdram, object, kernel::game_object::position[1]), size, size, shape, ColourRange::of(colour));
    }
}

} // namespace

ExpectedFrame title_frame(uint8_t* rdram) {
    ExpectedFrame frame = cleared();
    paint_screen_quads(frame, rdram);
    return frame;
}

ExpectedFrame flash_frame(uint8_t* rdram) { return title_frame(rdram); }

ExpectedFrame menu_frame(uint8_t* rdram) {
    ExpectedFrame frame;
    frame.fill(0, 0, frame_width, frame_height, frame.shape("background", plain, true),
               ColourRange::of(rgb_of_rgba16(menu_background_colour)));
    frame.fill(menu_title_place[0], menu_title_place[1], menu_title_width, menu_title_height,
               frame.shape("title element", plain, true), ColourRange::of(rgb_of_rgba16(menu_title_colour)));
    paint_screen_quads(frame, rdram);
    return frame;
}

ExpectedFrame selection_frame(uint8_t* rdram) {
    ExpectedFrame frame;
    const int top = selection_background_top;
    frame.fill(0, top, frame_width, frame_height - top, frame.shape("background", plain, true),
               ColourRange::of(rgb_of_rgba16(selection_background_colour)));
    frame.leave(0, 0, frame_width, top,
                "the selection's background starts at row " + std::to_string(top) +
                    ": the rows above keep what an earlier frame drew in this framebuffer");
    paint_elements(frame, rdram, "elements", int(selection_element_size), rgb_of_rgba16(selection_element_colour));
    paint_screen_quads(frame, rdram);
    return frame;
}

} // namespace quellmar::test
