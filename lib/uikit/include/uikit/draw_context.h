#pragma once
// What an element sees while it draws: the render interface, the accumulated opacity
// and the element's place on screen.
#include "uikit/types.h"

#include <string>
#include <vector>

namespace uikit {

class Context;
class RenderInterface;

class DrawContext {
public:
    DrawContext(Context& context, RenderInterface& render);

    Context& context() { return context_; }
    RenderInterface& render() { return render_; }

    float opacity() const { return opacity_; }
    void set_opacity(float opacity) { opacity_ = opacity; }
    // Top-left of the current element's border box on screen.
    Vector2f origin() const { return origin_; }
    void set_origin(Vector2f origin) { origin_ = origin; }

    Colourb apply_opacity(Colourb colour) const;

    // The drawn document's generation: cached geometry from the same generation and
    // opacity is still good.
    uint64_t generation() const { return generation_; }
    void set_generation(uint64_t generation) { generation_ = generation; }

    // Draws collected geometry at the current origin.
    void submit(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices, TextureHandle texture);

private:
    Context& context_;
    RenderInterface& render_;
    float opacity_ = 1.0f;
    Vector2f origin_;
    uint64_t generation_ = 0;
};

} // namespace uikit
