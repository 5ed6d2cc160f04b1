#pragma once
// Immediate-mode 3-D gizmos. Each frame the application fills the context's
// AppData (cursor ray, view, viewport, mouse button), calls NewFrame, issues
// shapes and gizmos, and calls EndFrame; the shapes of the frame are then in
// the context's draw lists, in world space, for a renderer to draw. Use on one
// thread at a time.

#include <cstdint>
#include <vector>

#include "hlsl/vector.h"

namespace gizmos {

using Vec3 = hlsl::float3;
using Id = uint32_t;

// Linear RGBA in 0..1.
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

struct Ray {
    Vec3 origin;
    Vec3 direction;
};

struct Sphere {
    Vec3 center;
    float radius = 0.0f;
};

// What the application tells the context about the frame.
struct AppData {
    // From the camera through the cursor, in world space; direction unit length.
    Ray cursorRay;
    Vec3 viewOrigin;
    // Unit length, the way the camera looks.
    Vec3 viewDirection = {0.0f, 0.0f, -1.0f};
    float viewportWidth = 1.0f;
    float viewportHeight = 1.0f;
    // The world height a unit distance in front of the camera spans on the
    // screen: 2 tan(vertical field of view / 2); with an orthographic
    // projection, the world height of the whole viewport.
    float projectionScaleY = 1.0f;
    bool orthographic = false;
    // The button that clicks and drags gizmos.
    bool actionDown = false;
};

enum class PrimitiveKind : uint8_t { Point, Line, Triangle };

// One recorded shape piece: 1, 2 or 3 vertices with one colour and size
// (pixels, for points and lines).
struct Primitive {
    PrimitiveKind kind = PrimitiveKind::Line;
    Vec3 vertices[3];
    Color color;
    float size = 1.0f;
    // Drawn back to front among the sorted primitives of the frame.
    bool sorted = false;
};

struct Context {
    AppData appData;

    // The frame's shapes: NewFrame empties them, EndFrame orders the sorted ones.
    std::vector<Primitive> primitives;

    // The world size that `pixels` on the screen cover at `position`.
    float pixelsToWorldSize(const Vec3& position, float pixels) const;

    // Drawing state; NewFrame resets it.
    Color color;
    float size = 1.0f;
    std::vector<bool> sortingStack;

    // Gizmo interaction: the gizmo under the cursor and the one being dragged.
    Id hotId = 0;
    Id activeId = 0;
    // The axis of the hot or active gizmo's handle (0 to 2).
    int activeAxis = -1;
    // Where the drag started: the gizmo's position and the point on its axis
    // under the cursor.
    Vec3 dragStartPosition;
    Vec3 dragStartPoint;
    bool actionWasDown = false;
    bool inFrame = false;
};

// Contexts belong to their creator; the first one becomes current.
Context* CreateContext();
void DestroyContext(Context* context);
void SetCurrentContext(Context* context);
Context* GetCurrentContext();
AppData& GetAppData();

void NewFrame();
void EndFrame();

// Drawing state for the shapes that follow.
void SetColor(const Color& color);
void SetAlpha(float alpha);
void SetSize(float pixels);
void PushEnableSorting(bool enabled);
void PopEnableSorting();

void DrawLine(const Vec3& a, const Vec3& b, float pixels, const Color& color);
// Outlines of `segments` segments; the sphere as three great circles.
void DrawCircle(const Vec3& origin, const Vec3& normal, float radius, int segments = 32);
void DrawSphere(const Vec3& origin, float radius, int segments = 32);
void DrawSphereFilled(const Vec3& origin, float radius, int segments = 16);

// A stable identifier of a gizmo by name.
Id MakeId(const char* name);

// Three handles along the world axes, drawn from `position`; dragging one with
// the action button moves `position` along its axis, following the point of
// the axis nearest the cursor ray. True in a frame that changed `position`.
bool GizmoTranslation(Id id, Vec3& position);

// Where a ray first meets a sphere, if it does; a ray starting inside meets it.
bool Intersects(const Ray& ray, const Sphere& sphere);

} // namespace gizmos
