/*
 * Tests writing the replacement database to disk. saveReplacementDatabaseFile writes vesk.json in
 * a folder, using vesk.json.new for the fresh file and keeping the previous file as vesk.json.old.
 * The tests check the backup and that nothing is left behind. They also check that the bytes equal
 * writeReplacementDatabase's stream output and that each failure returns false and leaves the
 * existing file untouched.
 */
#include <gtest/gtest.h>

#include "morvex_test/zip_builder.h"
#include "vesk_textures/vesk_replacement_database.h"

namespace {

namespace fs = std::filesystem;
using morvex::test::TempFolder;
using Vesk::ReplacementDatabase;

std::string fileText(const fs::path& path) {
    morvex::test::Bytes bytes = morvex::test::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// A one-texture database; only the path differs between saves.
ReplacementDatabase databaseWith(const std::string& path) {
    ReplacementDatabase database;
    Vesk::ReplacementTexture texture;
    texture.path = path;
    texture.hashes.vesk = "00000000000000aa";
    database.addReplacement(texture);
    return database;
}

TEST(ReplacementDatabaseFile, SavingKeepsThePreviousFile) {
    TempFolder folder;
    const fs::path target = folder.path() / "vesk.json";
    ASSERT_TRUE(Vesk::saveReplacementDatabaseFile(folder.path(), databaseWith("first")));
    // With nothing saved before, no backup is made.
    EXPECT_FALSE(fs::exists(folder.path() / "vesk.json.old"));
    EXPECT_FALSE(fs::exists(folder.path() / "vesk.json.new"));
    const std::string first = fileText(target);
    EXPECT_EQ(nlohmann::json::parse(first).get<ReplacementDatabase>().textures.at(0).path, "first");

    // An existing backup is replaced by the file being overwritten.
    folder.write("vesk.json.old", std::string("an older backup"));
    ASSERT_TRUE(Vesk::saveReplacementDatabaseFile(folder.path(), databaseWith("second")));
    EXPECT_EQ(fileText(folder.path() / "vesk.json.old"), first);
    EXPECT_EQ(nlohmann::json::parse(fileText(target)).get<ReplacementDatabase>().textures.at(0).path, "second");
    EXPECT_FALSE(fs::exists(folder.path() / "vesk.json.new"));

    std::ostringstream expected;
    ASSERT_TRUE(Vesk::writeReplacementDatabase(expected, databaseWith("second")));
    // The saved file holds exactly the stream serialisation.
    EXPECT_EQ(fileText(target), expected.str());
}

TEST(ReplacementDatabaseFile, AFailedWriteLeavesTheFileInPlace) {
    TempFolder folder;
    ASSERT_TRUE(Vesk::saveReplacementDatabaseFile(folder.path(), databaseWith("kept")));
    const std::string before = fileText(folder.path() / "vesk.json");
    // The fresh file's name is taken by a folder, so it cannot be written.
    fs::create_directory(folder.path() / "vesk.json.new");
    EXPECT_FALSE(Vesk::saveReplacementDatabaseFile(folder.path(), databaseWith("lost")));
    EXPECT_EQ(fileText(folder.path() / "vesk.json"), before);
    // A folder that does not exist also fails.
    EXPECT_FALSE(Vesk::saveReplacementDatabaseFile(folder.path() / "missing-folder", databaseWith("lost")));
}

TEST(ReplacementDatabaseFile, StreamFailuresAreReported) {
    std::ostringstream stream;
    // A stream already in a failed state makes the write report false.
    stream.setstate(std::ios::badbit);
    EXPECT_FALSE(Vesk::writeReplacementDatabase(stream, databaseWith("x")));
    // Invalid UTF-8 cannot be written as JSON.
    std::ostringstream good;
    EXPECT_FALSE(Vesk::writeReplacementDatabase(good, databaseWith("\xff\xfe")));
}

} // namespace
