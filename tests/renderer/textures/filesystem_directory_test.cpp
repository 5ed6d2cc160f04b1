/*
 * Tests FileSystemDirectory on a scratch pack. The pack holds a nested file, an empty folder, a
 * file link and a folder link inside it, plus absolute and relative links that lead out of it. The
 * tests check listing, sizes, loading, existence and canonical names. Every name that resolves
 * outside the pack, or names no file, must come back empty, false or zero, including when the pack
 * itself is reached through a link.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "morvex_test/zip_builder.h"
#include "vesk_textures/vesk_filesystem.h"

namespace {

namespace fs = std::filesystem;
using morvex::test::Bytes;
using morvex::test::TempFolder;
using Vesk::FileSystemDirectory;

// Sorted so that comparisons do not depend on the directory's iteration order.
std::vector<std::string> listing(const Vesk::FileSystem& fileSystem) {
    std::vector<std::string> names;
    for (auto it = fileSystem.begin(), end = fileSystem.end(); it != end; ++it) {
        names.push_back(*it);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class FileSystemDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = scratch.path() / "pack";
        scratch.write("pack/sub/x.png", std::string("x image"));
        fs::create_directories(root / "empty");
        // These links use absolute targets; only up.png below is relative to its own folder, sub.
        fs::create_symlink(root / "sub" / "x.png", root / "l.png");
        fs::create_directory_symlink(root / "sub", root / "linked-folder");
        // Outside the pack, reachable by name only through a link or "..".
        scratch.write("secret.png", std::string("not part of the pack"));
        fs::create_symlink(scratch.path() / "secret.png", root / "escape.png");
        fs::create_directory_symlink(scratch.path(), root / "escape-folder");
        // A relative link deeper in the pack that climbs out of it.
        fs::create_symlink("../../secret.png", root / "sub" / "up.png");
    }

    TempFolder scratch;
    fs::path root;
};

TEST_F(FileSystemDirectoryTest, ListsRegularFilesByTheirResolvedNames) {
    FileSystemDirectory pack(root);
    // The link to the file is listed under its target's name; folder links are
    // not descended into, and the link leading out of the pack is left out.
    EXPECT_EQ(listing(pack), (std::vector<std::string>{"sub/x.png", "sub/x.png"}));
}

TEST_F(FileSystemDirectoryTest, ReadsFilesAndReportsAbsence) {
    FileSystemDirectory pack(root);
    EXPECT_EQ(pack.getSize("sub/x.png"), 7u);
    Bytes content(10, 0xEE);
    ASSERT_TRUE(pack.load("sub/x.png", content.data(), content.size()));
    EXPECT_EQ(std::string(content.begin(), content.begin() + 7), "x image");
    EXPECT_EQ(content[9], 0xEE); // a shorter file leaves the rest as it was
    EXPECT_FALSE(pack.load("missing.png", content.data(), content.size()));
    EXPECT_TRUE(pack.exists("sub"));
    // A folder exists but reports size 0, the same answer as a refused name.
    EXPECT_EQ(pack.getSize("sub"), 0u);
    EXPECT_FALSE(pack.exists(""));
    EXPECT_EQ(pack.makeCanonical("missing.png"), "");
    EXPECT_EQ(pack.makeCanonical("l.png"), "sub/x.png");
    EXPECT_EQ(pack.makeCanonical("sub/../sub/x.png"), "sub/x.png");
}

TEST_F(FileSystemDirectoryTest, NamesLeadingOutOfThePackAreRefused) {
    FileSystemDirectory pack(root);
    const std::string outside = (scratch.path() / "secret.png").string();
    // Covers each way out: a ".." prefix, an absolute path, an absolute file link, a folder link,
    // ".." inside a path, and a relative link that climbs out. It also covers ".", which names the
    // root rather than a file.
    for (const std::string& name :
         {std::string("../secret.png"), outside, std::string("escape.png"), std::string("escape-folder/secret.png"),
          std::string("sub/../../secret.png"), std::string("sub/up.png"), std::string(".")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pack.makeCanonical(name), "");
        EXPECT_FALSE(pack.exists(name));
        EXPECT_EQ(pack.getSize(name), 0u);
        Bytes content(64);
        EXPECT_FALSE(pack.load(name, content.data(), content.size()));
    }
}

TEST_F(FileSystemDirectoryTest, PackReachedThroughALinkKeepsItsNames) {
    // Names must stay relative to the pack even when its root path is itself a link.
    fs::create_directory_symlink(root, scratch.path() / "pack-link");
    FileSystemDirectory pack(scratch.path() / "pack-link");
    EXPECT_EQ(listing(pack), (std::vector<std::string>{"sub/x.png", "sub/x.png"}));
    EXPECT_EQ(pack.getSize("sub/x.png"), 7u);
    // A leading "./" is dropped, and the link is resolved to its target's pack name.
    EXPECT_EQ(pack.makeCanonical("./l.png"), "sub/x.png");
    EXPECT_FALSE(pack.exists("escape.png"));
}

TEST_F(FileSystemDirectoryTest, MissingRootListsNothing) {
    // Constructing over a missing root does not fail; it just lists nothing and finds nothing.
    FileSystemDirectory pack(scratch.path() / "no-such-pack");
    EXPECT_TRUE(listing(pack).empty());
    EXPECT_FALSE(pack.exists("x.png"));
}

} // namespace
