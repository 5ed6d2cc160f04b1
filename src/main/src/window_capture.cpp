// Screenshots of the application window: read back from the X server with
// XGetImage on a connection of our own (the VI Thread takes them, and SDL's
// connection belongs to the main thread), written as PNG.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <optional>
#include <vector>

#include "pellnor/debug_harness.h"
#include "pellnor/private_files.h"
#include "pellnor/window.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with names above.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace quellmar::debug {
namespace {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // rows of R, G, B
};

// One colour channel of a pixel scaled to 8 bits, whatever the visual's mask.
uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long maximum = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / maximum);
}

// The part of the window that lies on the screen: XGetImage refuses (and
// Xlib's default handler then ends the process) a rectangle that leaves the
// screen, and a centred window may be larger than a small screen.
std::optional<RgbImage> read_window(Display* display, Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) {
        return std::nullopt;
    }
    XWindowAttributes root;
    int root_x = 0;
    int root_y = 0;
    Window child = 0;
    if (XGetWindowAttributes(display, attributes.root, &root) == 0 ||
        !XTranslateCoordinates(display, window, attributes.root, 0, 0, &root_x, &root_y, &child)) {
        return std::nullopt;
    }
    const int left = std::max(0, -root_x);
    const int top = std::max(0, -root_y);
    const int right = std::min(attributes.width, root.width - root_x);
    const int bottom = std::min(attributes.height, root.height - root_y);
    if (right <= left || bottom <= top) return std::nullopt;

    XImage* shot = XGetImage(display, window, left, top, static_cast<unsigned>(right - left),
                             static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (shot == nullptr) return std::nullopt;
    RgbImage image;
    image.width = right - left;
    image.height = bottom - top;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
    uint8_t* out = image.pixels.data();
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            *out++ = channel(pixel, shot->red_mask);
            *out++ = channel(pixel, shot->green_mask);
            *out++ = channel(pixel, shot->blue_mask);
        }
    }
    XDestroyImage(shot);
    return image;
}

void append_bytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const auto* first = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), first, first + size);
}

} // namespace

bool capture_window(const std::string& path) {
    SDL_Window* window = pellnor::window;
    if (window == nullptr) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const std::optional<RgbImage> image = read_window(display, info.info.x11.window);
    XCloseDisplay(display);
    if (!image) return false;

    std::vector<uint8_t> png;
    if (stbi_write_png_to_func(append_bytes, &png, image->width, image->height, 3, image->pixels.data(),
                               image->width * 3) == 0) {
        return false;
    }
    const std::string failure = pellnor::write_private_file(path, png);
    if (!failure.empty()) std::fprintf(stderr, "[debug] cannot write %s: %s\n", path.c_str(), failure.c_str());
    return failure.empty();
}

} // namespace quellmar::debug
