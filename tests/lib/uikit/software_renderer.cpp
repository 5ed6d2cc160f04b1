/*
 * Implements the CPU reference renderer and its RGBA8 image type. The target image is allocated
 * once by the constructor and written in place by clear and render_geometry. Textures live in a
 * map keyed by handle; load_texture fills it by copying an image registered with add_image, and
 * generate_texture fills it from caller-supplied pixels. render_geometry reads the transform and
 * scissor state set by earlier calls. It transforms each indexed triangle, clips it to the target
 * and scissor, and blends every covered pixel, using sample for textured draws. downsample_2x
 * produces a half-size copy by averaging each 2x2 block.
 */
#include "software_renderer.h"

#include <algorithm>
#include <cmath>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_UNUSED
#include <stb/stb_image_write.h>

namespace uikit::test {

// Out-of-range coordinates read as transparent black instead of faulting. Pixels are row-major
// with 4 bytes each; for example, (3, 2) in a width-10 image starts at byte (2*10+3)*4 = 92.
Colourb Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The row stride is width*4 because rows are tightly packed; the result is true only when stb
// reports a nonzero success.
bool Image::write_png(const std::string& path) const {
    return stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
}

SoftwareRenderer::SoftwareRenderer(int width, int height) {
    target_.width = width;
    target_.height = height;
    // Zero-filling leaves every pixel transparent black until clear or a draw writes it.
    target_.pixels.assign(size_t(width) * size_t(height) * 4, 0);
}

void SoftwareRenderer::clear(Colourb c) {
    for (size_t i = 0; i < target_.pixels.size(); i += 4) {
        target_.pixels[i] = c.r;
        target_.pixels[i + 1] = c.g;
        target_.pixels[i + 2] = c.b;
        target_.pixels[i + 3] = c.a;
    }
}

// A null pointer resets to a default-constructed Matrix4f rather than keeping the previous
// transform.
void SoftwareRenderer::set_transform(const Matrix4f* transform) { transform_ = transform ? *transform : Matrix4f{}; }

// Each successful call copies the named image under a fresh handle, so loading the same name twice
// gives two handles and two copies. Handles start at 1 and count up, so neither path issues 0,
// which render_geometry treats as untextured.
bool SoftwareRenderer::load_texture(TextureHandle& handle, Vector2i& dimensions, const std::string& source) {
    auto it = named_.find(source);
    if (it == named_.end()) return false;
    handle = next_handle_++;
    textures_[handle] = it->second;
    dimensions = {it->second.width, it->second.height};
    return true;
}

bool SoftwareRenderer::generate_texture(TextureHandle& handle, const uint8_t* pixels, Vector2i dimensions) {
    Image image;
    image.width = dimensions.x;
    image.height = dimensions.y;
    // Copies width*height*4 bytes, so the caller's buffer must hold at least that many.
    image.pixels.assign(pixels, pixels + size_t(dimensions.x) * size_t(dimensions.y) * 4);
    handle = next_handle_++;
    textures_[handle] = std::move(image);
    return true;
}

void SoftwareRenderer::sample(const Image& t, float u, float v, float out[4]) const {
    // The half-texel shift puts texel centres at (i+0.5)/size. For example, with width 4 and
    // u=0.5, x=1.5, so x0=1 and fx=0.5, blending texels 1 and 2 equally.
    const float x = u * float(t.width) - 0.5f, y = v * float(t.height) - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    auto texel = [&](int tx, int ty, int c) {
        // Clamping repeats the edge texels for neighbours that fall outside the image.
        tx = std::clamp(tx, 0, t.width - 1);
        ty = std::clamp(ty, 0, t.height - 1);
        return float(t.pixels[(size_t(ty) * size_t(t.width) + size_t(tx)) * 4 + size_t(c)]) / 255.0f;
    };
    for (int c = 0; c < 4; ++c) {
        const float top = texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx;
        const float bottom = texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx;
        out[c] = top * (1 - fy) + bottom * fy;
    }
}

void SoftwareRenderer::render_geometry(const Vertex* vertices, int vertex_count, const uint32_t* indices,
                                       int index_count, TextureHandle texture, Vector2f translation) {
    // The counter also grows for calls that then draw nothing because of an unknown texture.
    ++draw_calls_;
    const Image* tex = nullptr;
    if (texture) {
        auto it = textures_.find(texture);
        // An unknown nonzero handle drops the whole draw.
        if (it == textures_.end()) return;
        tex = &it->second;
    }
    // The clip rectangle is half-open: x in [clip_x0, clip_x1), y in [clip_y0, clip_y1).
    int clip_x0 = 0, clip_y0 = 0, clip_x1 = target_.width, clip_y1 = target_.height;
    if (scissor_enabled_) {
        clip_x0 = std::max(clip_x0, scissor_[0]);
        clip_y0 = std::max(clip_y0, scissor_[1]);
        // The scissor is origin plus size; for example, (10, 20, 30, 40) limits x to [10, 40) and
        // y to [20, 60).
        clip_x1 = std::min(clip_x1, scissor_[0] + scissor_[2]);
        clip_y1 = std::min(clip_y1, scissor_[1] + scissor_[3]);
    }
    const float* m = transform_.m;
    // Translation is added before the transform. m is read column-major with only the x/y rows and
    // the translation column used, so z and w play no part.
    auto position = [&](const Vertex& v) {
        const double x = v.position.x + translation.x, y = v.position.y + translation.y;
        return std::pair<double, double>{m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]};
    };
    // Indices are taken in groups of three; a trailing group of one or two indices is ignored.
    for (int i = 0; i + 2 < index_count; i += 3) {
        // A triangle with any out-of-range index is skipped rather than read out of bounds.
        if (indices[i] >= uint32_t(vertex_count) || indices[i + 1] >= uint32_t(vertex_count) ||
            indices[i + 2] >= uint32_t(vertex_count))
            continue;
        const Vertex* v[3] = {&vertices[indices[i]], &vertices[indices[i + 1]], &vertices[indices[i + 2]]};
        std::pair<double, double> p[3] = {position(*v[0]), position(*v[1]), position(*v[2])};
        // This is twice the signed area. Zero means a degenerate triangle with nothing to cover,
        // and it is also the divisor for the barycentric weights below.
        double area = (p[1].first - p[0].first) * (p[2].second - p[0].second) -
                      (p[1].second - p[0].second) * (p[2].first - p[0].first);
        if (area == 0.0) continue;
        // Reordering gives every triangle the same winding, so the edge functions are non-negative
        // inside either way. Vertex pointers swap with positions to keep attributes matched.
        if (area < 0.0) {
            std::swap(p[1], p[2]);
            std::swap(v[1], v[2]);
            area = -area;
        }
        // Top-left fill rule, so triangles sharing an edge never cover a pixel twice.
        auto edge = [&](int a, int b, double px, double py) {
            return (p[b].first - p[a].first) * (py - p[a].second) - (p[b].second - p[a].second) * (px - p[a].first);
        };
        auto top_left = [&](int a, int b) {
            const double dx = p[b].first - p[a].first, dy = p[b].second - p[a].second;
            return (dy == 0.0 && dx < 0.0) || dy > 0.0;
        };
        // tl[k] and w[k] both belong to the edge opposite vertex k.
        const bool tl[3] = {top_left(1, 2), top_left(2, 0), top_left(0, 1)};
        const int x0 = std::max(clip_x0, int(std::floor(std::min({p[0].first, p[1].first, p[2].first}))));
        // Bounds are inclusive here, hence clip_x1 - 1; an empty clip leaves x1 < x0 and the loop
        // does not run.
        const int x1 = std::min(clip_x1 - 1, int(std::ceil(std::max({p[0].first, p[1].first, p[2].first}))));
        const int y0 = std::max(clip_y0, int(std::floor(std::min({p[0].second, p[1].second, p[2].second}))));
        const int y1 = std::min(clip_y1 - 1, int(std::ceil(std::max({p[0].second, p[1].second, p[2].second}))));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double w[3] = {edge(1, 2, px, py), edge(2, 0, px, py), edge(0, 1, px, py)};
                bool inside = true;
                for (int k = 0; k < 3; ++k)
                    if (w[k] < 0.0 || (w[k] == 0.0 && !tl[k])) inside = false;
                if (!inside) continue;
                float src[4] = {0, 0, 0, 0};
                float u = 0, vv = 0;
                for (int k = 0; k < 3; ++k) {
                    // w[k]/area are barycentric weights summing to 1; a pixel centre at the
                    // centroid gets 1/3 from each vertex.
                    const float f = float(w[k] / area);
                    src[0] += f * v[k]->colour.r / 255.0f;
                    src[1] += f * v[k]->colour.g / 255.0f;
                    src[2] += f * v[k]->colour.b / 255.0f;
                    src[3] += f * v[k]->colour.a / 255.0f;
                    u += f * v[k]->tex_coord.x;
                    vv += f * v[k]->tex_coord.y;
                }
                // Texture and interpolated vertex colour are multiplied channel by channel.
                if (tex) {
                    float t[4];
                    sample(*tex, u, vv, t);
                    for (int c = 0; c < 4; ++c) src[c] *= t[c];
                }
                uint8_t* d = &target_.pixels[(size_t(y) * size_t(target_.width) + size_t(x)) * 4];
                // Source-over in straight alpha. For example, red at alpha 0.5 over opaque white
                // gives green = 0*0.5 + 1*0.5 = 0.5, so 127.5 rounds to 128, and alpha = 0.5 +
                // 1*0.5 = 1, giving 255.
                const float sa = src[3];
                for (int c = 0; c < 3; ++c)
                    d[c] =
                        uint8_t(std::lround(std::clamp(src[c] * sa + d[c] / 255.0f * (1 - sa), 0.0f, 1.0f) * 255.0f));
                d[3] = uint8_t(std::lround(std::clamp(sa + d[3] / 255.0f * (1 - sa), 0.0f, 1.0f) * 255.0f));
            }
        }
    }
}

// Odd sizes drop the last column or row: 5x3 becomes 2x1.
Image downsample_2x(const Image& image) {
    Image out;
    out.width = image.width / 2;
    out.height = image.height / 2;
    out.pixels.resize(size_t(out.width) * size_t(out.height) * 4);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int k = 0; k < 4; ++k) {
                    sum += image.pixels[(size_t(2 * y + k / 2) * size_t(image.width) + size_t(2 * x + k % 2)) * 4 +
                                        size_t(c)];
                }
                // Adding 2 before dividing by 4 rounds to nearest: a sum of 1 gives 0 and a sum of
                // 2 gives 1.
                out.pixels[(size_t(y) * size_t(out.width) + size_t(x)) * 4 + size_t(c)] = uint8_t((sum + 2) / 4);
            }
        }
    }
    return out;
}

} // namespace uikit::test
