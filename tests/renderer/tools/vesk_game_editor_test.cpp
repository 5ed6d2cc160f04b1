/*
 * Exercises three pieces of the game editor and its tools. The first maps a mouse point through
 * the on-screen game image into the game's framebuffer. The second checks that requestNextPack
 * chains open-file or folder dialogs one at a time, against scripted answers. The third installs
 * the developer tools behind a host task queue, fills the shared runtime's light, material and
 * draw-call presets, and reads back what a frame would get. The last test resets that global state
 * so later tests see the defaults it checks.
 */
#include <gtest/gtest.h>

#include "scripted_dialogs.h"
#include "vesk_app/vesk_developer_tools.h"
#include "vesk_tools/vesk_developer_tools_install.h"
#include "vesk_tools/vesk_game_editor.h"

namespace Vesk {
namespace {

// In every case the image spans 640 x 480 screen pixels at (100, 50). The mouse at its centre
// (420, 290) lands at the framebuffer centre (160, 120). A point 100 pixels left of the image
// gives 100 * 320 / 640 = 50 pixels left of zero, so points outside the image are not clamped.
TEST(GameEditorPick, TheMouseMapsIntoTheGamesFramebuffer) {
    struct Case {
        hlsl::float2 mouse;
        hlsl::float2 scale;
        hlsl::float2 expected;
    };
    // The game image at (100, 50), 640 x 480, of a 320 x 240 framebuffer.
    const hlsl::float4 viewport = {100.0f, 50.0f, 640.0f, 480.0f};
    // In the 4:3 row the right edge maps to 320 * (7/3) / 2, about 373.3, beyond the 320-pixel
    // width. The scale changes the horizontal extent while the vertical centre stays at 120.
    const Case cases[] = {
        {{420.0f, 290.0f}, {2.0f, 2.0f}, {160.0f, 120.0f}},
        {{100.0f, 50.0f}, {2.0f, 2.0f}, {0.0f, 0.0f}},
        {{740.0f, 530.0f}, {2.0f, 2.0f}, {320.0f, 240.0f}},
        // Widened 4:3: the right edge lies beyond the framebuffer's width.
        {{740.0f, 290.0f}, {4.0f, 3.0f}, {320.0f * (1.0f + 4.0f / 3.0f) / 2.0f, 120.0f}},
        // Outside the image on the left.
        {{0.0f, 290.0f}, {2.0f, 2.0f}, {-50.0f, 120.0f}},
    };
    for (const Case& c : cases) {
        // The last argument is the framebuffer size that the expected values assume.
        const hlsl::float2 at = GameEditor::pickPosition(c.mouse, viewport, c.scale, {320, 240});
        EXPECT_FLOAT_EQ(at.x, c.expected.x) << c.mouse.x;
        EXPECT_FLOAT_EQ(at.y, c.expected.y) << c.mouse.y;
    }
}

TEST(GameEditorPacks, PacksAreAskedOneDialogAtATimeUntilOneIsCancelled) {
    test::ScriptedDialogs dialogs;
    GameEditor editor;
    // This handle is passed to requestNextPack explicitly, and every answer is read back through
    // it.
    auto results = editor.fileDialogResults;
    // Three pack paths and then an empty answer, which ends the chain.
    dialogs.answer("/packs/one.vkz");
    dialogs.answer("/packs/two.vkz");
    dialogs.answer("/packs/three.vkz");
    dialogs.answer("");

    // Setting this flag is what starts the chain; requestNextPack clears it when a dialog is
    // cancelled.
    results->loadingPacks = true;
    // The 20-frame bound stops the loop if the chain never ends, and the final flag check then
    // fails.
    for (int frame = 0; frame < 20 && results->loadingPacks; frame++) {
        // Several frames may pass before a dialog answers: no second dialog meanwhile.
        editor.requestNextPack(results);
        editor.requestNextPack(results);
        // Two calls in the same frame must still leave exactly one queued dialog task.
        EXPECT_EQ(dialogs.queuedTasks(), 1u);
        // Running the task shows the dialog and delivers its answer, so the next iteration may
        // open the next dialog.
        dialogs.runTasks();
    }
    EXPECT_FALSE(results->loadingPacks);
    ASSERT_EQ(results->pendingDirectories.size(), 3u);
    EXPECT_EQ(results->pendingDirectories[0].dirOrZipPath, "/packs/one.vkz");
    EXPECT_EQ(results->pendingDirectories[2].dirOrZipPath, "/packs/three.vkz");
    // Four dialogs were shown but only three paths were kept: the cancelled dialog adds no entry.
    ASSERT_EQ(dialogs.shown.size(), 4u);
    EXPECT_EQ(dialogs.shown[0].kind, "open");
    EXPECT_EQ(dialogs.shown[0].filters[0].extensions, "vkz");

    // Folders the same way; cancelling the first chooses nothing.
    results->pendingDirectories.clear();
    results->loadingDirectories = true;
    // One call and one task run are enough here, because the first dialog is cancelled and that
    // ends the folder chain.
    editor.requestNextPack(results);
    dialogs.runTasks();
    EXPECT_FALSE(results->loadingDirectories);
    EXPECT_TRUE(results->pendingDirectories.empty());
    EXPECT_EQ(dialogs.shown.back().kind, "folder");
}

TEST(DeveloperToolsInstall, TheApplicationFindsTheToolsAndTheirPresetChain) {
    std::vector<std::function<void()>> queued;
    // Tasks are collected instead of run, so the test decides when a queued dialog actually
    // executes.
    installDeveloperTools([&queued](std::function<void()> task) { queued.push_back(std::move(task)); });
    const DeveloperTools& tools = GetDeveloperTools();
    ASSERT_NE(tools.createInspector, nullptr);
    ASSERT_NE(tools.fileDialogOpen, nullptr);
    ASSERT_NE(tools.initializeFileDialogs, nullptr);
    ASSERT_NE(tools.finishFileDialogs, nullptr);
    // The frame-state hook points at the same runtime object that the rest of this test edits.
    ASSERT_EQ(tools.frameStateTools, &developerToolsRuntime());
    EXPECT_FALSE(tools.fileDialogOpen());
    // Dialogs go through the host's queue.
    FileDialog::getDirectoryPath([](const std::filesystem::path&) {});
    ASSERT_EQ(queued.size(), 1u);
    // A dialog counts as open while its task sits in the host queue, before it has run.
    EXPECT_TRUE(tools.fileDialogOpen());
    {
        test::ScriptedDialogs dialogs;
        // The scripted dialogs exist only while the queued task runs; once it returns, no dialog
        // is open.
        queued[0]();
        EXPECT_EQ(dialogs.shown.size(), 1u);
    }
    EXPECT_FALSE(tools.fileDialogOpen());

    DeveloperToolsRuntime& runtime = developerToolsRuntime();
    EXPECT_FALSE(runtime.paused());
    EXPECT_EQ(runtime.viewedFramebufferIndex(), -1);
    EXPECT_FALSE(runtime.debuggerCamera().enabled);

    // Lights: two presets, one disabled; one light of the enabled one is off.
    PresetLights& lamps = runtime.lights.presetMap["lamps"];
    lamps.lights["a"].description.position = {1.0f, 2.0f, 3.0f};
    lamps.lights["b"].enabled = false;
    runtime.lights.presetMap["off"].enabled = false;
    // operator[] alone inserts a default light into the disabled preset. It would show up below if
    // disabled presets were not skipped.
    runtime.lights.presetMap["off"].lights["c"];
    std::vector<interop::PointLight> frameLights;
    runtime.presetLights(frameLights);
    ASSERT_EQ(frameLights.size(), 1u);
    // Only light a remains, and y == 2 identifies it: light b is off and preset "off" is disabled.
    EXPECT_EQ(frameLights[0].position.y, 2.0f);

    // A draw-call preset matching every call names a material with the lamps.
    PresetMaterial& metal = runtime.materials.presetMap["metal"];
    metal.lightPresetName = "lamps";
    metal.lightScale = 3.0f;
    metal.interpolationEnabled = false;
    PresetDrawCall& all = runtime.drawCalls.presetMap["all"];
    // An empty mask matches every draw call, so the default DrawCall below matches.
    all.mask = {};
    all.materialPresetName = "metal";
    // The vector starts with five entries but ends with one, so findMaterials replaces its
    // contents rather than appending.
    std::vector<MaterialMatch> matches(5);
    runtime.findMaterials(DrawCall{}, DrawData{}, matches);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].lightScale, 3.0f);
    // The boolean false comes back as the integer 0.
    EXPECT_EQ(matches[0].interpolationEnabled, 0);
    ASSERT_EQ(matches[0].lights.size(), 1u);
    // The material's light preset name is resolved into the match's own lights: x == 1 is light a
    // of "lamps".
    EXPECT_EQ(matches[0].lights[0].position.x, 1.0f);

    // The tools and presets are process-wide, so they are reset to the empty defaults checked
    // above.
    SetDeveloperTools({});
    runtime.lights.presetMap.clear();
    runtime.materials.presetMap.clear();
    runtime.drawCalls.presetMap.clear();
    runtime.drawCalls.clearCache();
}

} // namespace
} // namespace Vesk
