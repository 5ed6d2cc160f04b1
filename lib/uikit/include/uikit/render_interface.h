#pragma once
// The narrow interface through which the toolkit draws. A backend (the GPU renderer,
// or the CPU reference rasteriser of the tests) implements it; the toolkit sees only
// opaque texture handles.
#include "uikit/types.h"

#include <string>

namespace uikit {

class RenderInterface {
public:
    virtual ~RenderInterface() = default;

    // One indexed triangle list; texture 0 means untextured (vertex colours only).
    // Positions are in pixels, offset by translation.
    virtual void render_geometry(const Vertex* vertices, int vertex_count, const uint32_t* indices, int index_count,
                                 TextureHandle texture, Vector2f translation) = 0;
    virtual void enable_scissor_region(bool enable) = 0;
    virtual void set_scissor_region(int x, int y, int width, int height) = 0;
    // Null resets to identity.
    virtual void set_transform(const Matrix4f* transform) = 0;

    // Texture for a named source (file path, or a name beginning with "?" passed unchanged).
    virtual bool load_texture(TextureHandle& handle, Vector2i& dimensions, const std::string& source) = 0;
    // Texture from tightly packed RGBA8 pixels (glyph atlases and the like).
    virtual bool generate_texture(TextureHandle& handle, const uint8_t* pixels, Vector2i dimensions) = 0;
    virtual void release_texture(TextureHandle handle) = 0;
};

} // namespace uikit
