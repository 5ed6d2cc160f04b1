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

// Decodes a PNG file into tightly packed RGBA8 rows; false for anything else.
bool decode_image_file(const std::vector<char>& bytes, std::vector<uint8_t>& pixels, uint32_t& width,
                       uint32_t& height);

} // namespace morvexui
