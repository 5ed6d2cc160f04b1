/*
 * Tests prepare_private_folder and write_private_file, which return an empty string on success and
 * a message on refusal. Each test gets a temporary root holding a prepared "deep/shots" folder and
 * a victim.txt containing "precious" that must stay unchanged. Tests plant symlinks and loosen
 * permissions to check that files go only into real folders the user owns that others cannot write
 * to, and that each write replaces the file whole without following links.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "morvex_test/temp_folder.h"
#include "pellnor/private_files.h"

namespace pellnor {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a missing file reads as an empty string.
std::string content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Views the string's bytes without copying, so the string must outlive the span.
std::span<const uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class PrivateFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(prepare_private_folder(shots), "");
        std::ofstream(victim) << "precious";
    }
    morvex::test::TempFolder root;
    const fs::path shots = root / "deep/shots";
    const fs::path victim = root / "victim.txt";
};

TEST_F(PrivateFiles, AFileIsWrittenAndReplacedWhole) {
    EXPECT_TRUE(fs::is_directory(shots)) << "made with its parents";
    EXPECT_EQ(prepare_private_folder(shots), "") << "an existing folder is fine";
    EXPECT_EQ(write_private_file(shots / "one.png", bytes("first, longer")), "");
    EXPECT_EQ(write_private_file(shots / "one.png", bytes("second")), "");
    EXPECT_EQ(content(shots / "one.png"), "second");
    // Exactly one entry remains, so the file written first under another name is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(shots), fs::directory_iterator()), 1) << "no temporary left";
}

// Links planted under the file's name, or under the name of the file it is
// first written as, are replaced, never written through.
TEST_F(PrivateFiles, PlantedLinksAreNeverFollowed) {
    fs::create_symlink(victim, shots / "title.png");
    // The name the file is first written as: a dot, the file name, the process id and .tmp.
    fs::create_symlink(victim, shots / (".title.png." + std::to_string(getpid()) + ".tmp"));
    EXPECT_EQ(write_private_file(shots / "title.png", bytes("picture")), "");
    EXPECT_EQ(content(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(shots / "title.png"));
    EXPECT_EQ(content(shots / "title.png"), "picture");
}

TEST_F(PrivateFiles, FoldersOthersControlAreRefused) {
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_symlink(elsewhere, root / "linked");
    EXPECT_EQ(prepare_private_folder(root / "linked"), "it is not a folder");
    EXPECT_NE(write_private_file(root / "linked/a.png", bytes("x")), "");
    EXPECT_TRUE(fs::is_empty(elsewhere));

    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    // Group-writable, world-writable and sticky world-writable folders are all refused.
    for (const mode_t mode : {0775, 0777, 01777}) {
        chmod(shared.c_str(), mode);
        EXPECT_EQ(prepare_private_folder(shared), "other users may write into it") << std::oct << mode;
        EXPECT_NE(write_private_file(shared / "a.png", bytes("x")), "") << std::oct << mode;
    }
    EXPECT_TRUE(fs::is_empty(shared));

    EXPECT_EQ(write_private_file(shots / "..", bytes("x")), "the path names no file");
    // chown to another user works only as root; other runs skip this check.
    if (geteuid() == 0) {
        // Only the superuser can hand a folder to someone else.
        chown(shots.c_str(), 65534, 65534);
        EXPECT_EQ(prepare_private_folder(shots), "it belongs to another user");
    }
}

} // namespace
} // namespace pellnor
