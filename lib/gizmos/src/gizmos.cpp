/*
 * Records each frame's shapes as world-space Primitives in the current context, which every call
 * below reaches through current(), so a context must be created and made current first. NewFrame
 * clears the frame's shapes and drawing state, the Draw calls append lines and triangles with the
 * colour, size and sorting flag then in force, and EndFrame moves the sorted primitives behind the
 * unsorted ones and orders them far to near. EndFrame also keeps the button state for the next
 * frame's press test.
 */
#include "gizmos/gizmos.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "current_context/current_context.h"

namespace gizmos {

namespace {

constexpr float Pi = 3.14159265358979f;

current_context::CurrentContext<Context> contexts;

Context& current() {
    assert(contexts.get() != nullptr && "no current gizmo context");
    return *contexts.get();
}

// An empty stack means unsorted; otherwise only the latest push decides, so
// PushEnableSorting(false) inside a true scope turns sorting off until it is popped.
bool sortingEnabled(const Context& context) { return !context.sortingStack.empty() && context.sortingStack.back(); }

void addPrimitive(PrimitiveKind kind, const Vec3* vertices, const Color& color, float size) {
    Context& context = current();
    Primitive primitive;
    primitive.kind = kind;
    const int count = kind == PrimitiveKind::Point ? 1 : kind == PrimitiveKind::Line ? 2 : 3;
    for (int i = 0; i < count; i++) {
        primitive.vertices[i] = vertices[i];
    }
    primitive.color = color;
    primitive.size = size;
    // The flag is fixed when the shape is recorded; later pushes or pops do not change shapes
    // already added.
    primitive.sorted = sortingEnabled(context);
    context.primitives.push_back(primitive);
}

// Two unit vectors perpendicular to `normal` and to each other.
void basis(const Vec3& normal, Vec3& u, Vec3& v) {
    const Vec3 n = hlsl::normalize(normal);
    // Crossing n with an axis nearly parallel to it gives a tiny, badly rounded vector, so x is
    // used unless |n.x| reaches 0.9, and then y.
    const Vec3 helper = std::fabs(n.x) < 0.9f ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 1.0f, 0.0f};
    u = hlsl::normalize(hlsl::cross(n, helper));
    v = hlsl::cross(n, u);
}

Vec3 centroid(const Primitive& primitive) {
    const int count = primitive.kind == PrimitiveKind::Point ? 1 : primitive.kind == PrimitiveKind::Line ? 2 : 3;
    Vec3 sum = primitive.vertices[0];
    for (int i = 1; i < count; i++) {
        sum += primitive.vertices[i];
    }
    return sum / float(count);
}

} // namespace

float Context::pixelsToWorldSize(const Vec3& position, float pixels) const {
    // In perspective the covered size grows with distance from the eye; in orthographic it does
    // not depend on position. E.g. projectionScaleY 1.1547 (60-degree field of view), distance 10,
    // 64 pixels of a 720-pixel viewport: 1.1547 * 10 * 64 / 720 ≈ 1.03 world units.
    const float distance = appData.orthographic ? 1.0f : hlsl::length(position - appData.viewOrigin);
    return appData.projectionScaleY * distance * (pixels / appData.viewportHeight);
}

Context* CreateContext() { return contexts.create(); }

void DestroyContext(Context* context) { contexts.destroy(context); }

void SetCurrentContext(Context* context) { contexts.set(context); }

Context* GetCurrentContext() { return contexts.get(); }

AppData& GetAppData() { return current().appData; }

void NewFrame() {
    Context& context = current();
    // hotId is cleared so this frame's gizmo calls find the one under the cursor anew, while
    // activeId and the drag start are kept for a drag that spans frames.
    context.primitives.clear();
    context.color = Color{};
    context.size = 1.0f;
    context.sortingStack.clear();
    context.hotId = 0;
    context.inFrame = true;
}

void EndFrame() {
    Context& context = current();
    assert(context.sortingStack.empty() && "PushEnableSorting without PopEnableSorting");
    // Unsorted primitives come first, in call order; the returned iterator marks where the sorted
    // ones begin.
    auto firstSorted = std::stable_partition(context.primitives.begin(), context.primitives.end(),
                                             [](const Primitive& primitive) { return !primitive.sorted; });
    const Vec3 eye = context.appData.viewOrigin;
    // Only the sorted tail is ordered, by centroid distance from the eye, farthest first;
    // stable_sort keeps call order among equal distances.
    std::stable_sort(firstSorted, context.primitives.end(), [&](const Primitive& a, const Primitive& b) {
        return hlsl::length(centroid(a) - eye) > hlsl::length(centroid(b) - eye);
    });
    // GizmoTranslation starts a drag only when the button is down now and was not at the end of
    // the previous frame.
    context.actionWasDown = context.appData.actionDown;
    context.inFrame = false;
}

void SetColor(const Color& color) { current().color = color; }

void SetAlpha(float alpha) { current().color.a = alpha; }

void SetSize(float pixels) { current().size = pixels; }

void PushEnableSorting(bool enabled) { current().sortingStack.push_back(enabled); }

void PopEnableSorting() {
    Context& context = current();
    assert(!context.sortingStack.empty() && "PopEnableSorting without PushEnableSorting");
    context.sortingStack.pop_back();
}

void DrawLine(const Vec3& a, const Vec3& b, float pixels, const Color& color) {
    // Colour and width come from the arguments, so SetColor and SetSize do not affect it.
    const Vec3 vertices[2] = {a, b};
    addPrimitive(PrimitiveKind::Line, vertices, color, pixels);
}

void DrawCircle(const Vec3& origin, const Vec3& normal, float radius, int segments) {
    Context& context = current();
    Vec3 u;
    Vec3 v;
    basis(normal, u, v);
    // Fewer than 3 segments become 3. The loop ends at angle 2π, closing the outline at the start
    // point, and each segment is its own Line primitive.
    segments = std::max(segments, 3);
    Vec3 previous = origin + u * radius;
    for (int i = 1; i <= segments; i++) {
        const float angle = 2.0f * Pi * float(i) / float(segments);
        const Vec3 next = origin + (u * std::cos(angle) + v * std::sin(angle)) * radius;
        const Vec3 vertices[2] = {previous, next};
        addPrimitive(PrimitiveKind::Line, vertices, context.color, context.size);
        previous = next;
    }
}

void DrawSphere(const Vec3& origin, float radius, int segments) {
    DrawCircle(origin, {1.0f, 0.0f, 0.0f}, radius, segments);
    DrawCircle(origin, {0.0f, 1.0f, 0.0f}, radius, segments);
    DrawCircle(origin, {0.0f, 0.0f, 1.0f}, radius, segments);
}

void DrawSphereFilled(const Vec3& origin, float radius, int segments) {
    Context& context = current();
    const int slices = std::max(segments, 3);
    // y is cos(polar), so ring 0 sits at the +y pole and ring `rings` at the -y pole; segments 16
    // gives 16 slices and 8 rings.
    const int rings = std::max(segments / 2, 2);
    auto point = [&](int ring, int slice) {
        const float polar = Pi * float(ring) / float(rings);
        const float azimuth = 2.0f * Pi * float(slice) / float(slices);
        return origin + Vec3{std::sin(polar) * std::cos(azimuth), std::cos(polar),
                             std::sin(polar) * std::sin(azimuth)} *
                            radius;
    };
    for (int ring = 0; ring < rings; ring++) {
        for (int slice = 0; slice < slices; slice++) {
            const Vec3 a = point(ring, slice);
            const Vec3 b = point(ring + 1, slice);
            const Vec3 c = point(ring + 1, slice + 1);
            const Vec3 d = point(ring, slice + 1);
            // At ring 0 a and d are both the pole, so that triangle would have no area; b and c
            // likewise meet at the last ring. With 16 slices and 8 rings this gives 16 * (1 + 6 *
            // 2 + 1) = 224 triangles.
            if (ring != 0) {
                const Vec3 upper[3] = {a, c, d};
                addPrimitive(PrimitiveKind::Triangle, upper, context.color, context.size);
            }
            if (ring != rings - 1) {
                const Vec3 lower[3] = {a, b, c};
                addPrimitive(PrimitiveKind::Triangle, lower, context.color, context.size);
            }
        }
    }
}

Id MakeId(const char* name) {
    // FNV-1a; 0 stands for no gizmo, so it is never returned.
    uint32_t hash = 2166136261u;
    for (const char* c = name; *c != '\0'; c++) {
        hash = (hash ^ uint8_t(*c)) * 16777619u;
    }
    return hash != 0 ? hash : 1;
}

bool Intersects(const Ray& ray, const Sphere& sphere) {
    const Vec3 toCenter = sphere.center - ray.origin;
    const float along = hlsl::dot(toCenter, ray.direction);
    // Squared distance from the centre to the ray's line, by Pythagoras, which needs a unit
    // direction; along is how far ahead the closest point lies. E.g. an origin at the centre gives
    // along 0 and true; a unit sphere centred 5 behind the origin gives -5 + 1 < 0 and false.
    const float distanceSquared = hlsl::dot(toCenter, toCenter) - along * along;
    const float radiusSquared = sphere.radius * sphere.radius;
    if (distanceSquared > radiusSquared) {
        return false;
    }
    // The far crossing lies ahead of the origin unless the whole sphere is behind it.
    return along + std::sqrt(radiusSquared - distanceSquared) >= 0.0f;
}

} // namespace gizmos
