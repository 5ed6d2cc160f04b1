#pragma once
// Images waiting to become textures: many producers, one consumer (the
// render interface on the present thread).
#include <cstdint>
#include <string>
#include <vector>

namespace morvexui {

struct ImageFromBytes {
    enum class Kind : uint32_t { File = 0, Rgba32 = 1 };
    Kind kind = Kind::File;
    uint32_t width = 0; // raw pixels only
    uint32_t height = 0;
    std::string name;
    std::vector<char> bytes;
};

bool try_dequeue_render_image(ImageFromBytes& out);

} // namespace morvexui
