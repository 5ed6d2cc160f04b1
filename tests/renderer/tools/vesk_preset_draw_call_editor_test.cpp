#include <gtest/gtest.h>

#include <cstring>

#include "headless_gui.h"
#include "vesk_tools/vesk_preset_draw_call.h"

namespace Vesk {
namespace {

class DrawCallEditorTest : public ::testing::Test {
protected:
    std::string selectionText() {
        gui.beginLogged(0);
        editor.inspectSelection(library, materials);
        return gui.end();
    }

    test::HeadlessGui gui;
    PresetDrawCallLibraryInspector editor;
    PresetDrawCallLibrary library;
    PresetMaterialLibrary materials;
};

TEST_F(DrawCallEditorTest, APromptPreparesTheKeyForTheNamePopup) {
    EXPECT_STREQ(editor.windowName, "Draw call library");
    editor.newPreset.materialPresetName = "metal";
    editor.selectedPresetName = "old";
    std::strcpy(editor.nameBuffer, "old");
    DrawCallKey key;
    key.tmemHashes[1] = 0x55;
    key.combineL = 7;
    gui.begin();
    editor.promptForNew(key);
    gui.end();
    EXPECT_TRUE(editor.promptPending);
    EXPECT_TRUE(editor.newPreset.key == key);
    const DrawCallMask all = DrawCallMask::defaultAll();
    EXPECT_EQ(editor.newPreset.mask.attribute, all.attribute);
    EXPECT_EQ(editor.newPreset.mask.otherModeH, all.otherModeH);
    EXPECT_EQ(editor.newPreset.materialPresetName, "metal");

    // The next list opens the popup for a new preset, not a rename.
    gui.begin();
    editor.inspectLibrary(library, {});
    gui.end();
    EXPECT_FALSE(editor.promptPending);
    EXPECT_TRUE(editor.selectedPresetName.empty());
    EXPECT_STREQ(editor.nameBuffer, "");
    EXPECT_TRUE(editor.newPreset.key == key);
}

TEST_F(DrawCallEditorTest, TheDuplicateListShowsOtherPresetsOfTheSameKey) {
    DrawCallKey key;
    key.otherModeH = 3;
    DrawCallKey other = key;
    other.geometryMode = 1;
    library.presetMap["a"].key = key;
    library.presetMap["b"].key = other;
    library.presetMap["c"].key = key;
    library.presetMap["d"].key = key;

    editor.selectedPresetName = "c";
    // Every test off: the key's fields are not shown; then the other presets
    // of the same key, in name order, without the selected one.
    const std::string text = selectionText();
    EXPECT_EQ(text.substr(text.find("Duplicate calls:")), "Duplicate calls:\na\nd");

    editor.selectedPresetName = "b";
    EXPECT_EQ(selectionText().find("Duplicate calls:"), std::string::npos);
    // The mask's tests shown on: the first two hash slots and the words.
    library.presetMap["b"].mask = DrawCallMask::defaultAll();
    const std::string all = selectionText();
    EXPECT_EQ(all,
              "[x] Texture hashes\n{ 0 } Hash\n{ 0 } Hash\n[x] Combine { 0 } { 0 }\n[x] Other mode { 0 } { 3 }\n"
              "[x] Geometry mode { 1 }\n{ Material preset }");

    // A selection the library no longer has shows nothing.
    editor.selectedPresetName = "gone";
    EXPECT_EQ(selectionText(), "");
}

} // namespace
} // namespace Vesk
