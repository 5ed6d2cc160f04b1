#pragma once
// Plain value types shared by every layer of the toolkit.
#include <cstdint>

namespace uikit {

struct Vector2f {
    float x = 0.0f;
    float y = 0.0f;
};

struct Vector2i {
    int x = 0;
    int y = 0;
};

// Axis-aligned rectangle in pixels: top-left corner and size.
struct Rectf {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float right() const { return x + width; }
    float bottom() const { return y + height; }
};

// Straight (not premultiplied) 8-bit colour, channels red, green, blue, alpha.
struct Colourb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    bool operator==(const Colourb&) const = default;
};

// The 20-byte vertex every draw call carries: position, colour, texture coordinate.
struct Vertex {
    Vector2f position;
    Colourb colour;
    Vector2f tex_coord;
};
static_assert(sizeof(Vertex) == 20, "render interfaces rely on the 20-byte vertex");

// Opaque texture handle handed out by the render interface; 0 means untextured.
using TextureHandle = uintptr_t;

// Column-major 4x4 matrix as given to RenderInterface::set_transform.
struct Matrix4f {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Box sides and corners are always indexed in this order.
enum Side : int { Top = 0, Right = 1, Bottom = 2, Left = 3 };
enum Corner : int { TopLeft = 0, TopRight = 1, BottomRight = 2, BottomLeft = 3 };

} // namespace uikit
