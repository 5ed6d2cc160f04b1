#pragma once
// A projection groups consecutive game calls of a framebuffer pair that reach
// the screen the same way: one RSP projection, screen rectangles, or raw
// screen-space triangles. Its lists are reused: counts say what is in use.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "vesk_base/vesk_fixed_rect.h"
#include "vesk_dl/vesk_draw_call.h"
#include "vesk_dl/vesk_light_manager.h"

namespace Vesk {

// Grows a reused list to at least `count` entries. Storage doubles past the
// count when short and old entries are moved bit for bit; entries beyond the
// in-use count keep old contents until they are overwritten.
template <typename T>
void adjustVector(std::vector<T>& list, size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (list.capacity() < count) {
        list.reserve(count * 2);
    }
    if (list.size() < count) {
        list.resize(count);
    }
}

class Projection {
public:
    enum class Type : uint32_t {
        None = 0,
        Perspective = 1,
        Orthographic = 2,
        Rectangle = 3,
        Triangle = 4,
    };

    Projection() { scissorRect.reset(); }

    Type type = Type::None;
    uint32_t transformsIndex = 0;
    std::vector<GameCall> gameCalls;
    uint32_t gameCallCount = 0;
    LightManager lightManager;
    std::vector<interop::PointLight> pointLights;
    uint32_t pointLightCount = 0;
    FixedRect scissorRect;
    // Cleared by reset; its meaning belongs to the GPU side.
    bool flag = false;

    static const char* typeName(Type type);

    void reset();
    void addGameCall(const GameCall& call);
    void addPointLight(const interop::PointLight& light);
    bool usesViewport() const { return uint32_t(type) - 1u < 2u; }
};

} // namespace Vesk
