/*
 * Checks where get_app_folder_path puts the app's folder, and where the platform-path helpers
 * place the executable and its assets. The DataFolder fixture runs each case in a temporary
 * working folder, with APP_FOLDER_PATH and XDG_CONFIG_HOME unset and HOME pointed inside the
 * temporary folder. Afterwards it restores the previous working folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "morvex_test/temp_folder.h"
#include "pellnor/data_folder.h"
#include "pellnor/platform_paths.h"

namespace pellnor {
namespace {

namespace fs = std::filesystem;

// Runs each case in a fresh working folder with a controlled environment.
class DataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        root_ = temp_.path();
        fs::create_directories(root_ / "work");
        fs::current_path(root_ / "work");
        unsetenv("APP_FOLDER_PATH");
        unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", (root_ / "home").c_str(), 1);
    }
    // Restores only the working folder; environment changes are left in place, which is why SetUp
    // resets them for every case.
    void TearDown() override { fs::current_path(previous_); }
    morvex::test::TempFolder temp_;
    fs::path previous_;
    fs::path root_;
};

// Each step adds a source that takes priority: HOME/.config, then an absolute XDG_CONFIG_HOME,
// then APP_FOLDER_PATH, then a portable.txt entry in the working folder.
TEST_F(DataFolder, RulesApplyInOrder) {
    EXPECT_EQ(get_app_folder_path(), root_ / "home" / ".config" / "QuellMarMorvexed");

    setenv("XDG_CONFIG_HOME", (root_ / "xdg").c_str(), 1);
    EXPECT_EQ(get_app_folder_path(), root_ / "xdg" / "QuellMarMorvexed");

    setenv("APP_FOLDER_PATH", (root_ / "override").c_str(), 1);
    EXPECT_EQ(get_app_folder_path(), root_ / "override");

    // An empty value still counts as set.
    setenv("APP_FOLDER_PATH", "", 1);
    EXPECT_EQ(get_app_folder_path(), fs::path());

    // A folder named like the marker counts as the marker and beats the variable.
    fs::create_directory(root_ / "work" / "portable.txt");
    EXPECT_EQ(get_app_folder_path(), root_ / "work");
}

// A relative value falls back to HOME's .config, as if the variable were unset.
TEST_F(DataFolder, RelativeXdgConfigHomeIsIgnored) {
    setenv("XDG_CONFIG_HOME", "relative/folder", 1);
    EXPECT_EQ(get_app_folder_path(), root_ / "home" / ".config" / "QuellMarMorvexed");
}

TEST_F(DataFolder, HomeFromThePasswordDatabaseWhenHomeIsUnset) {
    unsetenv("HOME");
    // With HOME unset, the expected folder comes from GetHomeDirectory, whose string the test
    // releases with std::free.
    const char* home = GetHomeDirectory();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(get_app_folder_path(), fs::path(home) / ".config" / "QuellMarMorvexed");
    std::free(const_cast<char*>(home));
}

TEST(PlatformPaths, AssetsSitBesideTheExecutable) {
    // /proc/self/exe ties this case to Linux; get_bundle_directory is expected to equal the
    // executable's full path, not its folder.
    fs::path executable = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(get_bundle_directory(), executable.string());
    EXPECT_EQ(get_program_path(), executable.parent_path());
    EXPECT_EQ(get_asset_path("launcher.rml"), executable.parent_path() / "assets" / "launcher.rml");
}

} // namespace
} // namespace pellnor
