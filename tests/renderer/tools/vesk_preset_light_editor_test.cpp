#include <gtest/gtest.h>

#include "gizmos/gizmos.h"
#include "headless_gui.h"
#include "vesk_tools/vesk_preset_light.h"

namespace Vesk {
namespace {

// The lights editor with a gizmo frame around each GUI frame, the camera at
// the origin looking down -z with the cursor ray straight ahead.
class LightEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        gizmos::SetCurrentContext(context);
        gizmos::AppData& app = gizmos::GetAppData();
        app.cursorRay = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
        app.viewOrigin = {0.0f, 0.0f, 0.0f};
        app.viewDirection = {0.0f, 0.0f, -1.0f};
        app.viewportWidth = 400.0f;
        app.viewportHeight = 300.0f;
        app.projectionScaleY = 1.0f;
        library.presetMap["lamps"].lights["a"].description.position = {0.0f, 0.0f, -10.0f};
        library.presetMap["lamps"].lights["b"].description.position = {50.0f, 0.0f, -10.0f};
    }
    void TearDown() override { gizmos::DestroyContext(context); }

    // One frame: the list (its "lamps" header open), then the selection editor.
    void frame(bool click) {
        gui.setMouseButton(0, click);
        gui.begin();
        gizmos::NewFrame();
        ImGui::BeginChild("##lightPresets");
        ImGui::PushID("lamps");
        ImGui::GetStateStorage()->SetInt(ImGui::GetID("lamps"), 1);
        ImGui::PopID();
        ImGui::EndChild();
        editor.inspectLibrary(library, {});
        spheres = context->primitives.size();
        editor.inspectSelection(library);
        gizmos::EndFrame();
        gui.end();
    }

    size_t lines() const {
        size_t count = 0;
        for (const gizmos::Primitive& p : context->primitives) count += p.kind == gizmos::PrimitiveKind::Line ? 1 : 0;
        return count;
    }

    test::HeadlessGui gui;
    gizmos::Context* context = gizmos::CreateContext();
    PresetLightsLibraryInspector editor;
    PresetLightsLibrary library;
    size_t spheres = 0;
};

TEST_F(LightEditorTest, AClickOnALightsSpherePicksItWithoutAGizmoForOneFrame) {
    frame(false);
    EXPECT_TRUE(editor.selectedLightName.empty());
    EXPECT_GT(spheres, 0u);
    // The sphere under the cursor is drawn opaque, the other half transparent.
    bool opaque = false;
    bool translucent = false;
    for (const gizmos::Primitive& p : context->primitives) {
        opaque |= p.color.a == 1.0f;
        translucent |= p.color.a == 0.5f;
    }
    EXPECT_TRUE(opaque);
    EXPECT_TRUE(translucent);

    frame(true);
    EXPECT_EQ(editor.selectedPresetName, "lamps");
    EXPECT_EQ(editor.selectedLightName, "a");
    // The selection editor of the picking frame skipped the gizmo and cleared the latch.
    EXPECT_FALSE(editor.pickedInView);
    const size_t withoutGizmo = lines();

    frame(false);
    EXPECT_EQ(editor.selectedLightName, "a");
    // The position gizmo's three handles now join the frame.
    EXPECT_GE(lines(), withoutGizmo + 3);
}

} // namespace
} // namespace Vesk
