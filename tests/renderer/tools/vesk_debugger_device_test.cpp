// The debugger's texture controls against a texture cache on lavapipe: dumps
// of a cached texture and replacements in a loaded folder pack, asked through
// a scripted dialog back end and served when the tile's controls are drawn.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <random>
#include <sstream>

#include "debugger_headers.h"
#include "headless_gui.h"
#include "morvex_test/temp_folder.h"
#include "scripted_dialogs.h"
#include "texture_device_fixture.h"
#include "vesk_app/vesk_workload.h"
#include "vesk_textures/vesk_rdp_tmem.h"
#include "vesk_textures/vesk_tmem_layout.h"
#include "vesk_tools/vesk_debugger_inspector.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace Vesk {
namespace {

namespace fs = std::filesystem;

// One hash serves as the cache key and as the text the frame must show, in lowercase hex.
constexpr uint64_t Hash = 0x0123456789ABCDEFull;
constexpr uint32_t Width = 8;
constexpr uint32_t Height = 4;

// Reads the whole file; a missing file gives an empty vector.
std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class DebuggerTexturesTest : public test::TextureCacheOnDevice {
protected:
    void SetUp() override {
        TextureCacheOnDevice::SetUp();
        // Seed 11 fixes the TMEM, so the dumped bytes and the decoded PNG can be compared against
        // it.
        std::mt19937 random(11);
        tmem.resize(TMEMBytes);
        for (uint8_t& byte : tmem) byte = uint8_t(random());
        // 16-bit RGBA, two words a row.
        tile.siz = 2;
        tile.line = 2;
        cache->queueGPUUploadTMEM(Hash, 1, tmem.data(), int(tmem.size()), Width, Height, 0, tile, true);
        // Waiting here makes sure the texture is cached before a test asks the debugger for it.
        cache->waitForGPUUploads();

        // One framebuffer pair with one rectangle projection and one call, whose single tile
        // points at the cached hash, gives the debugger exactly one tile to draw controls for.
        workload.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
        FramebufferPair& pair = workload.fbPairs[0];
        pair.changeProjection(0, Projection::Type::Rectangle);
        GameCall call;
        call.callDesc.tileCount = 1;
        call.callDesc.otherMode.H = 2u << 12; // bilinear: replacements shift by the pack
        pair.addGameCall(call);
        DrawCallTile callTile;
        callTile.loadTile = tile;
        callTile.tmemHashOrTileCopyId = Hash;
        callTile.valid = 1;
        workload.data.callTiles = {callTile};
        workload.data.rdpTiles.resize(1);
    }

    void TearDown() override {
        // Dialogs are destroyed first, so their queued tasks drain and the native back end returns
        // while the cache still exists.
        dialogs.reset();
        TextureCacheOnDevice::TearDown();
    }

    // One debugger frame with every node open: the tile's controls are drawn.
    std::string drawFrame() {
        // Logs with depth 8 and opens the headers before inspect draws in the same frame, so the
        // tile's controls are reached and served.
        gui.beginLogged(8);
        test::openDebuggerHeaders(workload);
        debugger.inspect(nullptr, VI{}, workload, nullptr, cache.get(), key, createPreset);
        return gui.end();
    }

    const DrawCall& call() const { return workload.fbPairs[0].projections[0].gameCalls[0].callDesc; }

    // Writes a pack database with the given hash version, one image inside the pack and one
    // outside it, and returns the pack root. The tests show version 4 refused as outdated and
    // version 5 accepted.
    fs::path writePack(uint32_t hashVersion) {
        nlohmann::json database;
        database["configuration"] = {{"configurationVersion", 3}, {"hashVersion", hashVersion}};
        database["textures"] = nlohmann::json::array();
        folder.write("pack/vesk.json", database.dump());
        folder.write("pack/img/new.png", test::encodePNG(4, 4, test::solid(4, 4, 0xFF00FF00)));
        folder.write("elsewhere/outside.png", test::encodePNG(4, 4, test::solid(4, 4, 0xFF0000FF)));
        return folder / "pack";
    }

    std::string replacementPath() {
        // The replacement database is read under the cache's own mutex.
        std::lock_guard lock(cache->cacheMutex);
        return cache->textureMap.replacementMap.database.getReplacement(Hash).path;
    }

    std::vector<uint8_t> tmem;
    LoadTile tile;
    WorkloadSlot workload;
    morvex::test::TempFolder folder;
    // Built with the fixture, so its back end is installed before any request. Held by pointer so
    // TearDown can destroy it early.
    std::unique_ptr<test::ScriptedDialogs> dialogs = std::make_unique<test::ScriptedDialogs>();
    test::HeadlessGui gui;
    DebuggerInspector debugger;
    DrawCallKey key;
    bool createPreset = false;
};

TEST_F(DebuggerTexturesTest, DumpsAreWrittenOnceWhenTheTilesControlsAreDrawn) {
    const fs::path png = folder / "tile.png";
    const fs::path bin = folder / "tile.bin";
    // Answers are consumed in request order: the PNG dialog first, then the TMEM one. Running the
    // tasks only records the chosen paths, so nothing is written until a frame draws the tile.
    dialogs->answer(png);
    dialogs->answer(bin);
    debugger.requestPngDump(call(), workload.data.callTiles[0]);
    debugger.requestTmemDump(workload.data.callTiles[0]);
    dialogs->runTasks();
    EXPECT_FALSE(fs::exists(png));

    const std::string text = drawFrame();
    EXPECT_NE(text.find("Hash: 0x0123456789abcdef"), std::string::npos);
    // The TMEM dump holds the uploaded bytes unchanged.
    EXPECT_EQ(readBytes(bin), tmem);

    // The PNG holds the tile as the CPU decoder reads it.
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load(png.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    std::vector<uint32_t> expected;
    TMEMDecoder::decodeToRGBA32(tmem.data(), tile, Width, Height, 0, expected);
    ASSERT_EQ(width, int(Width));
    ASSERT_EQ(height, int(Height));
    // The PNG is compared byte for byte with the CPU decoder's RGBA32 output for the same tile.
    EXPECT_EQ(std::memcmp(pixels, expected.data(), expected.size() * 4), 0);
    stbi_image_free(pixels);

    // Served once: a later frame writes nothing again.
    fs::remove(png);
    fs::remove(bin);
    drawFrame();
    EXPECT_FALSE(fs::exists(png));
    EXPECT_FALSE(fs::exists(bin));
}

TEST_F(DebuggerTexturesTest, AReplacementMustComeFromInsideTheLoadedFolderPack) {
    // With no folder pack loaded, the request is refused with a reason and no dialog.
    EXPECT_STREQ(debugger.requestReplacement(*cache, Hash), "Replace directory only");

    ASSERT_TRUE(cache->loadReplacementDirectory(ReplacementDirectory(writePack(4))));
    EXPECT_STREQ(debugger.requestReplacement(*cache, Hash), "Replace outdated");
    EXPECT_TRUE(dialogs->shown.empty());

    ASSERT_TRUE(cache->loadReplacementDirectory(ReplacementDirectory(writePack(5))));
    // An image outside the pack is refused and the request consumed.
    dialogs->answer(folder / "elsewhere/outside.png");
    // A null reason means the request was accepted and its dialog queued. The refusal happens only
    // when a frame serves the answer.
    EXPECT_EQ(debugger.requestReplacement(*cache, Hash), nullptr);
    dialogs->runTasks();
    drawFrame();
    EXPECT_TRUE(debugger.fileDialogResults->replacePath.empty());
    EXPECT_EQ(replacementPath(), "");

    dialogs->answer(folder / "pack/img/new.png");
    EXPECT_EQ(debugger.requestReplacement(*cache, Hash), nullptr);
    dialogs->runTasks();
    // The second dialog offers DDS and PNG. The stored replacement is relative to the pack and has
    // no extension.
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[1].filters[0].extensions, "dds,png");
    drawFrame();
    EXPECT_EQ(replacementPath(), "img/new");
    EXPECT_TRUE(debugger.fileDialogResults->replacePath.empty());
}

} // namespace
} // namespace Vesk
