#include "ui_image_queue.h"

#include "morvexui/ui_render_interface.h"

#include <concurrentqueue/concurrentqueue.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <cstring>

namespace morvexui {

namespace {

moodycamel::ConcurrentQueue<ImageFromBytes>& image_queue() {
    static auto* queue = new moodycamel::ConcurrentQueue<ImageFromBytes>(1024);
    return *queue;
}

// Images past this many pixels a side are refused: the GPU could not hold
// them anyway, and the decoder's sizes stay far from overflow.
constexpr int max_image_side = 16384;

} // namespace

void queue_render_image_file(const std::string& name, const std::vector<char>& bytes) {
    image_queue().enqueue(ImageFromBytes{ImageFromBytes::Kind::File, 0, 0, name, bytes});
}

void queue_render_image_rgba32(const std::string& name, const std::vector<char>& bytes, uint32_t width,
                               uint32_t height) {
    image_queue().enqueue(ImageFromBytes{ImageFromBytes::Kind::Rgba32, width, height, name, bytes});
}

bool try_dequeue_render_image(ImageFromBytes& out) { return image_queue().try_dequeue(out); }

bool decode_image_file(const std::vector<char>& bytes, std::vector<uint8_t>& pixels, uint32_t& width,
                       uint32_t& height) {
    static const unsigned char png_signature[4] = {0x89, 0x50, 0x4E, 0x47};
    if (bytes.size() < 8 || bytes.size() > size_t(INT32_MAX) || std::memcmp(bytes.data(), png_signature, 4) != 0) {
        return false;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    int w = 0;
    int h = 0;
    int channels = 0;
    if (!stbi_info_from_memory(data, int(bytes.size()), &w, &h, &channels)) return false;
    if (w <= 0 || h <= 0 || w > max_image_side || h > max_image_side) return false;
    stbi_uc* decoded = stbi_load_from_memory(data, int(bytes.size()), &w, &h, &channels, 4);
    if (decoded == nullptr) return false;
    width = uint32_t(w);
    height = uint32_t(h);
    pixels.assign(decoded, decoded + uint64_t(width) * height * 4);
    stbi_image_free(decoded);
    return true;
}

} // namespace morvexui
