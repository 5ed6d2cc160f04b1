// The game editor's "Textures" tab against a texture cache on lavapipe: what
// it shows with and without packs, and the dialog answers it acts on.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "headless_gui.h"
#include "morvex_test/temp_folder.h"
#include "scripted_dialogs.h"
#include "texture_device_fixture.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_textures/vesk_texture_manager.h"
#include "vesk_tools/vesk_game_editor.h"

namespace Vesk {
namespace {

namespace fs = std::filesystem;

// Adds a texture manager and an emulator state on top of the device-backed texture cache. drawTab
// can then run the Textures tab exactly as a frame would.
class TexturesTabTest : public test::TextureCacheOnDevice {
protected:
    void SetUp() override {
        TextureCacheOnDevice::SetUp();
        // The manager and the state keep raw pointers to the cache, which the base fixture owns.
        manager = std::make_unique<TextureManager>(cache.get());
        // An 8 MiB zeroed RDRAM buffer and an interrupt word back the state's core.
        state = std::make_unique<State>(State::Core{rdram.data(), rdram.size(), &interrupts, nullptr});
        // The tab finds the cache and the manager only through these external pointers.
        state->external.textureCache = cache.get();
        state->external.textureManager = manager.get();
    }

    // Teardown runs in reverse order of construction, so nothing that points at the cache outlives
    // it.
    void TearDown() override {
        state.reset();
        manager.reset();
        dialogs.reset();
        TextureCacheOnDevice::TearDown();
    }

    // One logged GUI frame of the tab. It also acts on any dialog answers waiting in
    // fileDialogResults, as the tests below rely on.
    std::string drawTab() {
        gui.beginLogged(0);
        editor.drawTextures(*state);
        return gui.end();
    }

    // The smallest database a pack needs: configuration versions and an empty texture list. The
    // pack's folder is returned, not the JSON file.
    fs::path writePack(const std::string& name) {
        nlohmann::json database;
        database["configuration"] = {{"configurationVersion", 3}, {"hashVersion", 5}};
        database["textures"] = nlohmann::json::array();
        folder.write(name + "/vesk.json", database.dump());
        return folder / name;
    }

    // Directories are returned in load order, read while holding the cache's mutex.
    std::vector<fs::path> loadedPacks() {
        std::lock_guard lock(cache->cacheMutex);
        std::vector<fs::path> paths;
        for (const ReplacementDirectory& directory : cache->textureMap.replacementMap.directories) {
            paths.push_back(directory.dirOrZipPath);
        }
        return paths;
    }

    static bool shows(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

    std::vector<uint8_t> rdram = std::vector<uint8_t>(8 << 20);
    uint32_t interrupts = 0;
    std::unique_ptr<TextureManager> manager;
    std::unique_ptr<State> state;
    morvex::test::TempFolder folder;
    std::unique_ptr<test::ScriptedDialogs> dialogs = std::make_unique<test::ScriptedDialogs>();
    test::HeadlessGui gui;
    GameEditor editor;
};

TEST_F(TexturesTabTest, PackControlsFollowWhatIsLoaded) {
    // With nothing loaded, only the load and dump controls appear; every pack-specific control is
    // hidden.
    std::string text = drawTab();
    for (const char* shown : {"Load pack", "Load directory", "Save directory", "Start dumping textures", "Load packs",
                              "Load directories"}) {
        EXPECT_TRUE(shows(text, shown)) << shown;
    }
    for (const char* hidden :
         {"Texture replacement path", "Default Shift", "Properties can only be edited", "Unload textures",
          "Remove unused entries"}) {
        EXPECT_FALSE(shows(text, hidden)) << hidden;
    }

    // A chosen folder is loaded on the next frame, as a single folder pack.
    const fs::path pack = writePack("single");
    editor.fileDialogResults->loadDirectoryPath = pack;
    drawTab();
    // The answer is consumed, so it is not acted on again next frame.
    EXPECT_TRUE(editor.fileDialogResults->loadDirectoryPath.empty());
    EXPECT_EQ(loadedPacks(), std::vector<fs::path>{pack});
    // The pack controls reflect the load only from the following frame on.
    text = drawTab();
    EXPECT_TRUE(shows(text, ("Texture replacement path: " + pack.string()).c_str()));
    EXPECT_TRUE(shows(text, "Default Shift"));
    EXPECT_TRUE(shows(text, "Default Operation"));
    EXPECT_TRUE(shows(text, "Remove unused entries"));
    EXPECT_TRUE(shows(text, "Unload textures"));
    EXPECT_FALSE(shows(text, "Properties can only be edited"));

    // Several packs chosen in a row load together, in the order chosen.
    const fs::path first = writePack("first");
    const fs::path second = writePack("second");
    // Two pending directories make a multi-pack load. With more than one pack, property editing is
    // refused and unused entries cannot be removed.
    editor.fileDialogResults->pendingDirectories = {ReplacementDirectory(first), ReplacementDirectory(second)};
    drawTab();
    EXPECT_TRUE(editor.fileDialogResults->pendingDirectories.empty());
    EXPECT_EQ(loadedPacks(), (std::vector<fs::path>{first, second}));
    text = drawTab();
    EXPECT_TRUE(shows(text, "Properties can only be edited when loading a texture pack as a single directory."));
    EXPECT_FALSE(shows(text, "Remove unused entries"));
}

TEST_F(TexturesTabTest, DumpingStartsInTheChosenFolderAndStops) {
    const fs::path dumps = folder / "dumps";
    // A dump folder answer starts dumping on the next drawn frame and switches the button to Stop.
    editor.fileDialogResults->dumpDirectoryPath = dumps;
    drawTab();
    EXPECT_EQ(manager->dumpFolder(), dumps);
    EXPECT_TRUE(editor.fileDialogResults->dumpDirectoryPath.empty());
    const std::string text = drawTab();
    EXPECT_TRUE(shows(text, "Stop dumping textures"));
    EXPECT_FALSE(shows(text, "Start dumping textures"));

    // A pack answer waiting in the same frame goes first; the dump folder waits.
    const fs::path pack = writePack("pack");
    editor.fileDialogResults->loadPackPath = pack;
    editor.fileDialogResults->dumpDirectoryPath = folder / "later";
    // With both answers waiting, only the pack is handled this frame; the dump folder stays queued
    // for the next one.
    drawTab();
    EXPECT_EQ(loadedPacks(), std::vector<fs::path>{pack});
    EXPECT_EQ(manager->dumpFolder(), dumps);
    drawTab();
    EXPECT_EQ(manager->dumpFolder(), folder / "later");
}

} // namespace
} // namespace Vesk
