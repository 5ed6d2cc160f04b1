/*
 * Tests how the per-user data folder is found, how files are placed in it, and how MappedFile maps
 * files. The data folder comes from HOME: a `.config` entry of any kind under HOME moves it inside
 * that entry. With HOME unset, the account's home folder is used instead. setupPaths puts the
 * games folder and three files under a data folder, and gives empty paths for an empty folder.
 * MappedFile failures print one line to stderr. HOME is process-wide, so each test puts it back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "morvex_test/temp_folder.h"
#include "vesk_app/vesk_user_paths.h"

namespace {

namespace fs = std::filesystem;
using morvex::test::TempFolder;

// Sets HOME for the scope and puts the old value back.
class HomeVariable {
public:
    // The old value is kept in an optional so that an unset HOME can be told apart from an empty
    // one and can be restored as unset.
    explicit HomeVariable(const fs::path& home) {
        if (const char* old = std::getenv("HOME")) previous = old;
        setenv("HOME", home.c_str(), 1);
    }
    ~HomeVariable() {
        if (previous) {
            setenv("HOME", previous->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

private:
    std::optional<std::string> previous;
};

TEST(UserPaths, DataFolderFollowsTheHomeFolderAndItsConfigEntry) {
    TempFolder home;
    {
        // This inner scope ends before the second HomeVariable is made, so that one saves the
        // caller's HOME and not the temporary folder.
        HomeVariable variable(home.path());
        // With no .config entry, the folder sits straight under home as a dot followed by the
        // given name.
        EXPECT_EQ(Vesk::UserPaths::detectDataPath("vesk"), home.path() / ".vesk");
    }
    // Any entry named .config counts, not only a folder.
    home.write(".config", std::string("not a folder"));
    HomeVariable variable(home.path());
    EXPECT_EQ(Vesk::UserPaths::detectDataPath("vesk"), home.path() / ".config" / ".vesk");
    EXPECT_EQ(Vesk::UserPaths::detectDataPath("other"), home.path() / ".config" / ".other");
}

TEST(UserPaths, WithoutHomeTheAccountsHomeFolderIsUsed) {
    // Saved and restored by hand because HomeVariable can only set a value, not remove it.
    std::optional<std::string> previous;
    if (const char* old = std::getenv("HOME")) previous = old;
    unsetenv("HOME");
    const fs::path detected = Vesk::UserPaths::detectDataPath("vesk");
    // Restored before the assertions, because a failing ASSERT returns early and would leave HOME
    // unset for later tests.
    if (previous) setenv("HOME", previous->c_str(), 1);
    // Only the shape of the path is checked, because the account's home folder differs from
    // machine to machine.
    ASSERT_FALSE(detected.empty());
    EXPECT_TRUE(detected.is_absolute());
    EXPECT_EQ(detected.filename(), ".vesk");
}

TEST(UserPaths, FilesSitInTheDataFolderAndAnEmptyFolderLeavesEveryPathEmpty) {
    Vesk::UserPaths paths;
    paths.setupPaths("/data/.vesk");
    EXPECT_FALSE(paths.isEmpty());
    EXPECT_EQ(paths.gamesPath, "/data/.vesk/games");
    EXPECT_EQ(paths.configurationPath, "/data/.vesk/vesk.json");
    EXPECT_EQ(paths.imguiPath, "/data/.vesk/vesk-imgui.ini");
    EXPECT_EQ(paths.logPath, "/data/.vesk/vesk.log");

    // Calling setup again with an empty folder clears every path set by the previous call.
    paths.setupPaths("");
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_TRUE(paths.gamesPath.empty());
    EXPECT_TRUE(paths.configurationPath.empty());
    EXPECT_TRUE(paths.imguiPath.empty());
    EXPECT_TRUE(paths.logPath.empty());
}

TEST(MappedFile, MapsWholeFilesAndReportsFailuresOnce) {
    TempFolder folder;
    const fs::path ten = folder.write("ten.bin", std::string("0123456789"));
    const fs::path three = folder.write("three.bin", std::string("abc"));
    const fs::path empty = folder.write("empty.bin", std::string());

    Vesk::MappedFile file(ten);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), 10), "0123456789");

    // Opening again releases the first mapping and maps the new file.
    ASSERT_TRUE(file.open(three));
    EXPECT_EQ(file.size(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), 3), "abc");

    struct Case {
        fs::path path;
        std::string line;
    };
    // A missing file fails at open, and the message names the path and the system error text. An
    // empty file opens, but mmap rejects a zero length with EINVAL.
    const Case failures[] = {
        {folder.path() / "missing.bin",
         "open for " + (folder.path() / "missing.bin").string() + " failed with error No such file or directory.\n"},
        {empty, "mmap failed with error Invalid argument.\n"},
    };
    for (const Case& failure : failures) {
        // Stderr is captured per case so that each message is checked to appear exactly once.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(file.open(failure.path));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), failure.line);
        // After a failed open, the earlier mapping of three.bin is gone as well: the object
        // reports closed with size zero.
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(file.size(), 0u);
    }
}

} // namespace
