/*
 * Checks the material inspector's selection editor by its logged text: a parameter row shows a
 * value field only when its attribute bit is enabled, an attached lights preset adds its placing
 * and tint rows, and a selection missing from the library draws nothing.
 */
#include <gtest/gtest.h>

#include "headless_gui.h"
#include "vesk_tools/vesk_preset_material.h"

namespace Vesk {
namespace {

class MaterialEditorTest : public ::testing::Test {
protected:
    // Draws only the selection editor inside a logged frame and returns everything it wrote, so
    // each expectation compares the whole panel at once.
    std::string selectionText() {
        gui.beginLogged(0);
        editor.inspectSelection(materials, lights);
        return gui.end();
    }

    test::HeadlessGui gui;
    PresetMaterialLibraryInspector editor;
    PresetMaterialLibrary materials;
    PresetLightsLibrary lights;
};

TEST_F(MaterialEditorTest, OnlySwitchedOnParametersHaveFields) {
    PresetMaterial& metal = materials.presetMap["metal"];
    metal.description.reflectionFactor = 0.25f;
    // Roughness gets a value, but its row below stays unchecked and has no field, because its
    // attribute bit is not among the enabled ones.
    metal.description.roughnessFactor = 0.5f;
    // Bit 12 belongs to no row.
    metal.description.enabledAttributes = (1u << 2) | (1u << 12) | (1u << 15);
    // Shown as { 6 } on its own line, with minus and plus buttons, under the enabled mask-bits
    // row.
    metal.description.lightGroupMaskBits = 6;
    editor.selectedPresetName = "metal";
    EXPECT_EQ(selectionText(),
              "[ ] Ignore normal factor\n[ ] UV detail scale\n[x] Reflection factor { 0.250 }\n"
              "[ ] Reflection fresnel factor\n[ ] Roughness factor\n[ ] Refraction factor\n"
              "[ ] Shadow catcher factor\n[ ] Specular color\n[ ] Specular exponent\n[ ] Solid alpha multiplier\n"
              "[ ] Shadow alpha multiplier\n[ ] Depth order bias\n[ ] Depth decal bias\n[ ] Shadow ray bias\n"
              "[ ] Self light\n[ ] Diffuse color mix\n[x] Light group mask bits\n{ 6 } [ - ] [ + ]\n"
              "{ Light preset }\nInterpolation [x]");

    // A lights preset attached: its placing and tint settings follow.
    metal.lightPresetName = "lamps";
    metal.lightScale = 2.0f;
    const std::string text = selectionText();
    EXPECT_NE(text.find("{ lamps } Light preset\nLight scale { 2.000 }\nLight prim color tint { 0.000 }\n"
                        "Light prim alpha attenuation { 0.000 }\nLight env color tint { 0.000 }\n"
                        "Light env alpha attenuation { 0.000 }\nInterpolation [x]"),
              std::string::npos)
        << text;

    // A selection the library no longer has shows nothing.
    editor.selectedPresetName = "gone";
    EXPECT_EQ(selectionText(), "");
}

} // namespace
} // namespace Vesk
