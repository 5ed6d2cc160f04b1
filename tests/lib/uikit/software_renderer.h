#pragma once
// A CPU reference rasteriser behind the toolkit's render interface, so layout and
// drawing can be checked by pixels without a GPU. Triangles are sampled at pixel
// centres, colours and texture coordinates interpolated, textures sampled bilinearly,
// and the result blended source-over in straight alpha like the GPU pipeline.
#include "uikit/render_interface.h"

#include <map>
#include <string>
#include <vector>

namespace uikit::test {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // RGBA8, rows top to bottom

    Colourb at(int x, int y) const;
    bool write_png(const std::string& path) const;
};

class SoftwareRenderer : public RenderInterface {
public:
    SoftwareRenderer(int width, int height);

    void clear(Colourb colour);
    const Image& image() const { return target_; }
    Colourb at(int x, int y) const { return target_.at(x, y); }

    // Named images that load_texture can find.
    void add_image(const std::string& name, Image image) { named_[name] = std::move(image); }
    int draw_calls() const { return draw_calls_; }
    int live_textures() const { return int(textures_.size()); }

    void render_geometry(const Vertex* vertices, int vertex_count, const uint32_t* indices, int index_count,
                         TextureHandle texture, Vector2f translation) override;
    void enable_scissor_region(bool enable) override { scissor_enabled_ = enable; }
    void set_scissor_region(int x, int y, int width, int height) override {
        scissor_[0] = x;
        scissor_[1] = y;
        scissor_[2] = width;
        scissor_[3] = height;
    }
    void set_transform(const Matrix4f* transform) override;
    bool load_texture(TextureHandle& handle, Vector2i& dimensions, const std::string& source) override;
    bool generate_texture(TextureHandle& handle, const uint8_t* pixels, Vector2i dimensions) override;
    void release_texture(TextureHandle handle) override { textures_.erase(handle); }

private:
    void sample(const Image& texture, float u, float v, float out[4]) const;

    Image target_;
    std::map<std::string, Image> named_;
    std::map<TextureHandle, Image> textures_;
    TextureHandle next_handle_ = 1;
    bool scissor_enabled_ = false;
    int scissor_[4] = {0, 0, 0, 0};
    Matrix4f transform_;
    int draw_calls_ = 0;
};

// Averages 2x2 blocks (for comparing a double-density render with a normal one).
Image downsample_2x(const Image& image);

} // namespace uikit::test
