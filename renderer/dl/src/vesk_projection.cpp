/*
 * Holds the game calls and point lights gathered under one projection. addGameCall and
 * addPointLight each raise a count and write the new entry at count - 1, and typeName gives the
 * type as text.
 */
#include "vesk_dl/vesk_projection.h"

namespace Vesk {

const char* Projection::typeName(Type type) {
    switch (type) {
    case Type::Perspective: return "Perspective";
    case Type::Orthographic: return "Orthographic";
    case Type::Rectangle: return "Rectangle";
    case Type::Triangle: return "Triangle";
    default: return "Unknown";
    }
}

void Projection::reset() {
    // The vectors are left as they are; only the first gameCallCount and pointLightCount entries
    // count as live.
    type = Type::None;
    transformsIndex = 0;
    gameCallCount = 0;
    pointLightCount = 0;
    flag = false;
    scissorRect.reset();
    lightManager.reset();
}

void Projection::addGameCall(const GameCall& call) {
    gameCallCount++;
    adjustVector(gameCalls, gameCallCount);
    gameCalls[gameCallCount - 1] = call;
    // The scissor rectangle grows only from calls whose own scissor is not null.
    if (!call.callDesc.scissor.isNull()) {
        scissorRect.merge(call.callDesc.scissor);
    }
}

void Projection::addPointLight(const interop::PointLight& light) {
    pointLightCount++;
    adjustVector(pointLights, pointLightCount);
    pointLights[pointLightCount - 1] = light;
}

} // namespace Vesk
