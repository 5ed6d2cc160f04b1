// The translation gizmo: three axis handles picked and dragged with the
// cursor ray.

#include <cmath>

#include "gizmos/gizmos.h"

namespace gizmos {

namespace {

// Handle length and pick radius on the screen, in pixels.
constexpr float HandlePixels = 64.0f;
constexpr float PickPixels = 6.0f;
constexpr float LinePixels = 3.0f;

const Vec3 Axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
const Color AxisColors[3] = {{1.0f, 0.2f, 0.2f, 1.0f}, {0.2f, 1.0f, 0.2f, 1.0f}, {0.3f, 0.4f, 1.0f, 1.0f}};
const Color HighlightColor = {1.0f, 0.85f, 0.2f, 1.0f};

// The parameters of the closest points of a ray (origin o, unit direction d)
// and a line (point p, unit direction u): o + d t and p + u s. False when they
// are parallel.
bool closestParameters(const Ray& ray, const Vec3& p, const Vec3& u, float& t, float& s) {
    const Vec3 w = ray.origin - p;
    const float b = hlsl::dot(ray.direction, u);
    const float d = hlsl::dot(ray.direction, w);
    const float e = hlsl::dot(u, w);
    const float denominator = 1.0f - b * b;
    if (denominator < 1e-6f) {
        return false;
    }
    t = (b * e - d) / denominator;
    s = (e - b * d) / denominator;
    return true;
}

// The handle of the three the ray passes nearest to, within the pick radius,
// nearest to the camera first; -1 for none.
int pickAxis(const Ray& ray, const Vec3& position, float length, float pickRadius) {
    int picked = -1;
    float pickedT = INFINITY;
    for (int axis = 0; axis < 3; axis++) {
        float t = 0.0f;
        float s = 0.0f;
        if (!closestParameters(ray, position, Axes[axis], t, s)) {
            continue;
        }
        t = std::fmax(t, 0.0f);
        s = std::fmin(std::fmax(s, 0.0f), length);
        const Vec3 onRay = ray.origin + ray.direction * t;
        const Vec3 onAxis = position + Axes[axis] * s;
        if (hlsl::length(onRay - onAxis) <= pickRadius && t < pickedT) {
            picked = axis;
            pickedT = t;
        }
    }
    return picked;
}

} // namespace

bool GizmoTranslation(Id id, Vec3& position) {
    Context& context = *GetCurrentContext();
    const AppData& app = context.appData;
    const float length = context.pixelsToWorldSize(position, HandlePixels);
    bool changed = false;

    if (context.activeId == id) {
        if (app.actionDown) {
            const Vec3 axis = Axes[context.activeAxis];
            float t = 0.0f;
            float s = 0.0f;
            if (closestParameters(app.cursorRay, context.dragStartPosition, axis, t, s)) {
                const Vec3 moved =
                    context.dragStartPosition + axis * hlsl::dot(context.dragStartPosition + axis * s -
                                                                     context.dragStartPoint,
                                                                 axis);
                changed = !(moved == position);
                position = moved;
            }
        } else {
            context.activeId = 0;
            context.activeAxis = -1;
        }
    } else if (context.activeId == 0) {
        const int axis = pickAxis(app.cursorRay, position, length, context.pixelsToWorldSize(position, PickPixels));
        if (axis >= 0) {
            context.hotId = id;
            if (app.actionDown && !context.actionWasDown) {
                float t = 0.0f;
                float s = 0.0f;
                closestParameters(app.cursorRay, position, Axes[axis], t, s);
                context.activeId = id;
                context.activeAxis = axis;
                context.dragStartPosition = position;
                context.dragStartPoint = position + Axes[axis] * s;
            } else {
                context.activeAxis = axis;
            }
        }
    }

    const bool highlighted = context.activeId == id || context.hotId == id;
    for (int axis = 0; axis < 3; axis++) {
        const Color color = highlighted && axis == context.activeAxis ? HighlightColor : AxisColors[axis];
        DrawLine(position, position + Axes[axis] * length, LinePixels, color);
    }
    return changed;
}

} // namespace gizmos
