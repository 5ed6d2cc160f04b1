// The gizmo layer without a renderer: world sizes of screen sizes, ray and
// sphere tests, recorded shapes and their order, and a translation gizmo
// dragged along one axis by a scripted cursor ray.

#include <gtest/gtest.h>

#include <cmath>

#include "gizmos/gizmos.h"

namespace {

using gizmos::Vec3;

// Every test gets a fresh context that SetUp makes current and TearDown destroys, so hot and
// active ids and recorded primitives never carry over between tests.
class GizmosTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = gizmos::CreateContext();
        gizmos::SetCurrentContext(context);
        gizmos::AppData& app = gizmos::GetAppData();
        // A camera at z = 10 looking down -z; one world unit spans 64 pixels at
        // the origin.
        app.viewOrigin = {0.0f, 0.0f, 10.0f};
        app.viewDirection = {0.0f, 0.0f, -1.0f};
        app.viewportWidth = 640.0f;
        app.viewportHeight = 640.0f;
        app.projectionScaleY = 1.0f;
    }

    void TearDown() override { gizmos::DestroyContext(context); }

    // Points the cursor ray from the camera at a world point.
    void aimAt(const Vec3& target) {
        gizmos::AppData& app = gizmos::GetAppData();
        app.cursorRay.origin = app.viewOrigin;
        app.cursorRay.direction = hlsl::normalize(target - app.viewOrigin);
    }

    // Runs one whole frame with the action button up or down and returns whether the translation
    // gizmo moved position that frame. The id is the same every frame, so the context can follow
    // one gizmo from hover through press to release.
    bool dragFrame(Vec3& position, bool down) {
        gizmos::GetAppData().actionDown = down;
        gizmos::NewFrame();
        const bool changed = gizmos::GizmoTranslation(gizmos::MakeId("GizmoPosition"), position);
        gizmos::EndFrame();
        return changed;
    }

    gizmos::Context* context = nullptr;
};

TEST_F(GizmosTest, PixelsBecomeWorldSizesByDistance) {
    struct Case {
        Vec3 position;
        bool orthographic;
        float pixels;
        float expected;
    };
    // The perspective cases follow pixels × distance / 640: 64 px at the origin (distance 10) is
    // 1, and at z = -10 (distance 20) it is 2. The orthographic case ignores distance, so 64 px is
    // 64 / 640 = 0.1 even 100 units away.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, false, 64.0f, 1.0f},
        {{0.0f, 0.0f, -10.0f}, false, 64.0f, 2.0f},
        {{0.0f, 0.0f, 0.0f}, false, 6.4f, 0.1f},
        {{0.0f, 0.0f, -90.0f}, true, 64.0f, 0.1f},
    };
    for (const Case& c : cases) {
        context->appData.orthographic = c.orthographic;
        EXPECT_NEAR(context->pixelsToWorldSize(c.position, c.pixels), c.expected, 1e-5f);
    }
}

TEST_F(GizmosTest, RaysMeetSpheres) {
    struct Case {
        gizmos::Ray ray;
        gizmos::Sphere sphere;
        bool expected;
    };
    // Each ray runs down -z from z = 10: a unit sphere offset 1.5 in y misses, while one offset
    // 0.99 is still grazed.
    const Case cases[] = {
        {{{0, 0, 10}, {0, 0, -1}}, {{0, 0, 0}, 1.0f}, true},
        {{{0, 0, 10}, {0, 0, -1}}, {{0, 1.5f, 0}, 1.0f}, false},
        {{{0, 0, 10}, {0, 0, -1}}, {{0, 0.99f, 0}, 1.0f}, true},
        // Starting inside.
        {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, 1.0f}, true},
        // Behind the origin.
        {{{0, 0, 10}, {0, 0, 1}}, {{0, 0, 0}, 1.0f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gizmos::Intersects(c.ray, c.sphere), c.expected);
    }
}

TEST_F(GizmosTest, DraggingTheXHandleMovesAlongXOnly) {
    Vec3 position = {0.0f, 0.0f, 0.0f};
    aimAt({0.5f, 0.0f, 0.0f});
    // The press lands on the x handle and makes the gizmo active, but this first frame does not
    // move anything.
    EXPECT_FALSE(dragFrame(position, true));
    EXPECT_EQ(context->activeId, gizmos::MakeId("GizmoPosition"));

    // The cursor slides along the handle and a little off it: only x follows.
    aimAt({2.5f, 0.3f, 0.0f});
    EXPECT_TRUE(dragFrame(position, true));
    // The hit point slid from x = 0.5 to 2.5, so the position moves by those 2 units.
    EXPECT_NEAR(position.x, 2.0f, 0.01f);
    EXPECT_EQ(position.y, 0.0f);
    EXPECT_EQ(position.z, 0.0f);

    // With the same cursor there is no further motion, so nothing changes; releasing then clears
    // the active id.
    EXPECT_FALSE(dragFrame(position, true));
    EXPECT_FALSE(dragFrame(position, false));
    EXPECT_EQ(context->activeId, 0u);

    // A press away from every handle takes nothing.
    aimAt({-3.0f, -3.0f, 0.0f});
    EXPECT_FALSE(dragFrame(position, true));
    EXPECT_EQ(context->activeId, 0u);
    EXPECT_EQ(context->hotId, 0u);
}

TEST_F(GizmosTest, AButtonHeldBeforeReachingAHandleDoesNotGrabIt) {
    Vec3 position = {0.0f, 0.0f, 0.0f};
    aimAt({-3.0f, -3.0f, 0.0f});
    dragFrame(position, true);
    aimAt({0.0f, 0.5f, 0.0f});
    // The button was already down when the cursor reached the handle, so the handle is only
    // hovered (hot) and never grabbed.
    EXPECT_FALSE(dragFrame(position, true));
    EXPECT_EQ(context->activeId, 0u);
    EXPECT_EQ(context->hotId, gizmos::MakeId("GizmoPosition"));
}

TEST_F(GizmosTest, TheGizmoDrawsThreeHandleLines) {
    Vec3 position = {1.0f, 2.0f, 3.0f};
    aimAt({-5.0f, -5.0f, 0.0f});
    dragFrame(position, false);
    // With the cursor away from it, the gizmo records one line per axis, each starting at the
    // gizmo's position.
    ASSERT_EQ(context->primitives.size(), 3u);
    for (const gizmos::Primitive& line : context->primitives) {
        EXPECT_EQ(line.kind, gizmos::PrimitiveKind::Line);
        EXPECT_TRUE(line.vertices[0] == position);
    }
}

TEST_F(GizmosTest, SortedShapesComeLastBackToFront) {
    gizmos::NewFrame();
    gizmos::DrawLine({0, 0, 9}, {0, 0, 9}, 1.0f, {});
    gizmos::PushEnableSorting(true);
    gizmos::DrawLine({0, 0, 5}, {0, 0, 5}, 1.0f, {});
    gizmos::DrawLine({0, 0, -20}, {0, 0, -20}, 1.0f, {});
    gizmos::DrawLine({0, 0, 0}, {0, 0, 0}, 1.0f, {});
    gizmos::PopEnableSorting();
    gizmos::EndFrame();
    // The line drawn before sorting stays first. The three sorted ones follow, farthest from the
    // camera at z = 10 first: -20 (30 away), then 0 (10), then 5 (5).
    const float expected[] = {9.0f, -20.0f, 0.0f, 5.0f};
    ASSERT_EQ(context->primitives.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(context->primitives[i].vertices[0].z, expected[i]);
    }
}

TEST_F(GizmosTest, ShapesTakeTheDrawingState) {
    gizmos::NewFrame();
    gizmos::SetColor({0.2f, 0.4f, 0.6f, 1.0f});
    // SetAlpha after SetColor replaces the colour's alpha of 1.0 with 0.5, as every primitive
    // below checks.
    gizmos::SetAlpha(0.5f);
    gizmos::DrawSphereFilled({0, 0, 0}, 2.0f, 8);
    const size_t filled = context->primitives.size();
    // 8 slices, 4 rings: the caps have one triangle per slice, the rest two.
    EXPECT_EQ(filled, 8u * (2u * 4u - 2u));
    gizmos::DrawSphere({0, 0, 0}, 2.0f, 64);
    EXPECT_EQ(context->primitives.size() - filled, 3u * 64u);
    gizmos::EndFrame();
    for (const gizmos::Primitive& primitive : context->primitives) {
        EXPECT_EQ(primitive.color.b, 0.6f);
        EXPECT_EQ(primitive.color.a, 0.5f);
        // Lines carry two vertices and triangles three; each must lie on the radius-2 sphere.
        for (int i = 0; i < (primitive.kind == gizmos::PrimitiveKind::Line ? 2 : 3); i++) {
            EXPECT_NEAR(hlsl::length(primitive.vertices[i]), 2.0f, 1e-4f);
        }
    }
}

TEST_F(GizmosTest, CirclesFaceTheirNormal) {
    gizmos::NewFrame();
    const Vec3 normal = hlsl::normalize(Vec3{1.0f, 1.0f, 0.0f});
    gizmos::DrawCircle({1, 1, 1}, normal, 3.0f, 20);
    gizmos::EndFrame();
    // 20 segments give 20 lines; each start point must be 3 from the centre and perpendicular to
    // the normal, that is, in the circle's plane.
    ASSERT_EQ(context->primitives.size(), 20u);
    for (const gizmos::Primitive& line : context->primitives) {
        const Vec3 offset = line.vertices[0] - Vec3{1, 1, 1};
        EXPECT_NEAR(hlsl::length(offset), 3.0f, 1e-4f);
        EXPECT_NEAR(hlsl::dot(offset, normal), 0.0f, 1e-4f);
    }
}

} // namespace
