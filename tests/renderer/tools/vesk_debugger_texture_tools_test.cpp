/*
 * Checks two debugger tool paths. The first is replacementPathInPack, which turns an image path
 * into a path relative to a texture pack folder or refuses it with an empty result. The second is
 * the set of dump requests, which ask a file dialog and then write shader text or record PNG and
 * TMEM targets. ScriptedDialogs queues answers beforehand and serves them in request order on
 * runTasks, with an empty answer acting as a cancel.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "morvex_test/temp_folder.h"
#include "scripted_dialogs.h"
#include "vesk_programs/vesk_raster_shader.h"
#include "vesk_tools/vesk_debugger_inspector.h"

namespace Vesk {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    // Binary mode keeps the bytes as written, so the file compares equal to the generated text.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ReplacementPath, ImagesOutsideThePackFolderAreRefused) {
    morvex::test::TempFolder folder;
    const fs::path pack = folder / "pack";
    folder.write("pack/tex/a.png", "a");
    folder.write("pack/b.png", "b");
    folder.write("elsewhere/c.png", "c");
    folder.write("pack-other/d.png", "d");
    // This link points from inside the pack to a folder outside it. Paths through it start with
    // the pack path, yet they must be refused.
    fs::create_directory_symlink(folder / "elsewhere", pack / "link");
    struct Case {
        fs::path image;
        fs::path relative;
    };
    // A path not yet on disk is still accepted while it stays in the pack. The pack folder itself
    // yields an empty path, like any refusal.
    const Case cases[] = {
        {pack / "tex/a.png", "tex/a.png"},
        {pack / "b.png", "b.png"},
        {pack / "tex/../b.png", "b.png"},
        {pack / "new/not-yet.png", "new/not-yet.png"},
        // Leaving the folder, by name, by a link, or into a folder whose name
        // merely starts like the pack's.
        {folder / "elsewhere/c.png", ""},
        {pack / "../elsewhere/c.png", ""},
        {pack / "link/c.png", ""},
        {folder / "pack-other/d.png", ""},
        {pack, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replacementPathInPack(c.image, pack), c.relative) << c.image;
    }
}

TEST(DebuggerDumps, ShaderTextIsWrittenWhereTheDialogSays) {
    morvex::test::TempFolder folder;
    test::ScriptedDialogs dialogs;
    DebuggerInspector debugger;
    GameCall call;
    const RasterShaderText text = RasterShader::generateShaderText(call.shaderDesc);
    ASSERT_FALSE(text.pixelShader.empty());

    // Answers are taken in request order: the first pixel request gets pixel.hlsl, the vertex
    // request gets vertex.hlsl, and the second pixel request gets the empty cancel.
    dialogs.answer(folder / "pixel.hlsl");
    dialogs.answer(folder / "vertex.hlsl");
    dialogs.answer("");
    // True asks for the pixel shader and false for the vertex shader, as the written files show.
    debugger.requestShaderDump(call, true);
    debugger.requestShaderDump(call, false);
    debugger.requestShaderDump(call, true);
    dialogs.runTasks();
    EXPECT_EQ(readFile(folder / "pixel.hlsl"), text.pixelShader);
    EXPECT_EQ(readFile(folder / "vertex.hlsl"), text.vertexShader);
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[0].filters[0].description, "HLSL");
    EXPECT_EQ(dialogs.shown[0].filters[0].extensions, "hlsl");
    // The cancelled one wrote nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

TEST(DebuggerDumps, PngAndTmemRequestsShareTheirHash) {
    test::ScriptedDialogs dialogs;
    DebuggerInspector debugger;
    DrawCall call;
    // The test expects dumpTlut to keep the 0x8000 bit and not the 0x3000 part.
    call.otherMode.H = 0x8000 | 0x3000;
    DrawCallTile first;
    first.tmemHashOrTileCopyId = 0x1111;
    first.loadTile.line = 4;
    DrawCallTile second;
    second.tmemHashOrTileCopyId = 0x2222;
    // The results are read through a reference, so each check sees the state after the latest
    // runTasks.
    const DebuggerInspector::FileDialogResults& results = *debugger.fileDialogResults;

    dialogs.answer("/dumps/first.png");
    debugger.requestPngDump(call, first);
    dialogs.runTasks();
    EXPECT_EQ(results.pngDumpPath, "/dumps/first.png");
    EXPECT_EQ(results.dumpHash, 0x1111u);
    EXPECT_EQ(results.dumpTlut, 0x8000u);
    EXPECT_EQ(results.dumpTile.line, 4);

    // A TMEM dump of another tile before the PNG was served: both requests
    // now carry the second tile's hash.
    dialogs.answer("/dumps/second.bin");
    debugger.requestTmemDump(second);
    dialogs.runTasks();
    EXPECT_EQ(results.dumpHash, 0x2222u);
    EXPECT_EQ(results.pngDumpPath, "/dumps/first.png");
    EXPECT_EQ(results.tmemDumpPath, "/dumps/second.bin");

    // A cancelled dialog empties its own request and still retargets the hash.
    debugger.requestTmemDump(first);
    dialogs.runTasks();
    EXPECT_TRUE(results.tmemDumpPath.empty());
    EXPECT_EQ(results.dumpHash, 0x1111u);
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[0].filters[0].description, "PNG Files");
    EXPECT_EQ(dialogs.shown[1].filters[0].description, "BIN Files");
}

} // namespace
} // namespace Vesk
