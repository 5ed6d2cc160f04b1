/*
 * Tests parse_mod_config_storage, which reads a mod's saved config file, falls back to its backup,
 * and keeps only the values that fit the mod's config schema. The fixture parses one manifest in
 * SetUp with an Enum mode (Off, On, Auto), a Number speed and a String label. read writes the
 * file, and optionally the backup, into a temporary folder and parses it into storage_. stored
 * wraps a storage object in the header fields, with mod_id defaulting to m so that it matches the
 * id passed to the parser.
 */
#include <gtest/gtest.h>

#include "mod_test_files.h"
#include "backup_file/backup_file.h"
#include "morvex_mods/config_storage.h"
#include "morvex_mods/manifest.h"
#include "morvex_test/temp_folder.h"

namespace morvex::mods {
namespace {

class ConfigStorageTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string text = test::manifest_text(
            "m", R"("config_schema": {"options": [
                {"id": "mode", "name": "Mode", "type": "Enum", "options": ["Off", "On", "Auto"]},
                {"id": "speed", "name": "Speed", "type": "Number"},
                {"id": "label", "name": "Label", "type": "String"}]})");
        std::string param;
        ASSERT_EQ(parse_manifest(manifest_, std::vector<char>(text.begin(), text.end()), param), ModOpenError::Good);
    }

    // Writes the stored file (and, when given, its backup) and reads it back.
    bool read(const std::string& file, const std::string& backup = "") {
        const std::filesystem::path path = folder_.write("m.json", file);
        if (!backup.empty()) {
            // The backup gets the file name that backup_file::backup_path gives; the missing-file
            // test shows this is absent.json.bak for absent.json.
            folder_.write(backup_file::backup_path(path).filename().string(), backup);
        }
        // Returns whether the file was accepted; the kept values land in storage_.value_map.
        return parse_mod_config_storage(path, "m", storage_, manifest_.config_schema);
    }

    // The version fields are fixed, and only storage and mod_id vary between cases.
    static std::string stored(const std::string& storage, const std::string& mod_id = "m") {
        return R"({"mod_id": ")" + mod_id + R"(", "mod_version": "1.2.3", "morvex_version": "0.1.1", "storage": )" +
               storage + "}";
    }

    test::TempFolder folder_;
    ModManifest manifest_;
    ConfigStorage storage_;
};

TEST_F(ConfigStorageTest, KeepsOnlyValuesThatFitTheSchema) {
    // gone has no option in the schema and is dropped; the stored text Auto becomes its choice
    // index 2.
    ASSERT_TRUE(read(stored(R"({"mode": "Auto", "speed": 3, "label": "x", "gone": 1})")));
    EXPECT_EQ(storage_.value_map.size(), 3u);
    EXPECT_EQ(storage_.value_map.at("mode"), ConfigValue(uint32_t{2}));
    EXPECT_EQ(storage_.value_map.at("speed"), ConfigValue(3.0));
    EXPECT_EQ(storage_.value_map.at("label"), ConfigValue(std::string("x")));
}

TEST_F(ConfigStorageTest, DropsValuesOfTheWrongForm) {
    // An Enum is stored by its choice's text, never by index; letter case counts.
    ASSERT_TRUE(read(stored(R"({"mode": 1, "speed": "3", "label": 5})")));
    // Each value has the wrong JSON type for its option and is dropped, yet the file as a whole is
    // still accepted.
    EXPECT_TRUE(storage_.value_map.empty());
    // "auto" misses "Auto" by letter case, while -1e3 is a valid number and is read as -1000.
    ASSERT_TRUE(read(stored(R"({"mode": "auto", "speed": -1e3})")));
    EXPECT_EQ(storage_.value_map.size(), 1u);
    EXPECT_EQ(storage_.value_map.at("speed"), ConfigValue(-1000.0));
}

TEST_F(ConfigStorageTest, WholeFileRefusals) {
    // Each of these parses as JSON but is refused as a whole: the call returns false and keeps no
    // values.
    const std::string refused[] = {
        stored(R"({"mode": "On"})", "other"),                                       // another mod's file
        R"({"mod_id": "m"})",                                                      // no storage
        stored("null"),                                                            // storage not an object
        R"(["m"])",                                                                // not an object
        R"({"mod_id": 5, "storage": {"mode": "On"}})",                             // id not a string
    };
    for (const std::string& file : refused) {
        SCOPED_TRACE(file);
        // Cleared before each row so that the emptiness check reflects only this file.
        storage_.value_map.clear();
        EXPECT_FALSE(read(file));
        EXPECT_TRUE(storage_.value_map.empty());
    }
}

TEST_F(ConfigStorageTest, BackupWhenTheFileDoesNotParse) {
    const std::string backup = stored(R"({"mode": "On"})");
    // Each file fails to parse as JSON, so the backup is read instead, and its On becomes index 1.
    const std::string unreadable[] = {
        R"({"mod_id": "m", "storage": {)",                   // cut short
        stored(R"({"mode": "Off"})") + " {}",                // a second value after the first
        stored(R"({"mode": "Off"})") + "garbage",            // trailing bytes
        "",                                                  // empty
    };
    for (const std::string& file : unreadable) {
        SCOPED_TRACE(file);
        storage_.value_map.clear();
        ASSERT_TRUE(read(file, backup));
        EXPECT_EQ(storage_.value_map.at("mode"), ConfigValue(uint32_t{1}));
    }
    // Trailing whitespace is part of a whole document.
    storage_.value_map.clear();
    // With only whitespace after the object, the file itself parses, so its Off (index 0) wins
    // over the backup's On.
    ASSERT_TRUE(read(stored(R"({"mode": "Off"})") + "\n\n", backup));
    EXPECT_EQ(storage_.value_map.at("mode"), ConfigValue(uint32_t{0}));
}

TEST_F(ConfigStorageTest, ParsedFileIsFinalEvenWithoutStorage) {
    // The file parses but has no storage, so it is refused and the backup, though valid, is not
    // read.
    EXPECT_FALSE(read(R"({"mod_id": "m"})", stored(R"({"mode": "On"})")));
    EXPECT_TRUE(storage_.value_map.empty());
}

TEST_F(ConfigStorageTest, MissingFileUsesBackupOrNothing) {
    const std::filesystem::path path = folder_ / "absent.json";
    // With neither a file nor a backup present, the call is refused.
    EXPECT_FALSE(parse_mod_config_storage(path, "m", storage_, manifest_.config_schema));
    // A backup created under the file's backup name is enough for the second call to succeed.
    folder_.write("absent.json.bak", stored(R"({"label": "from backup"})"));
    ASSERT_TRUE(parse_mod_config_storage(path, "m", storage_, manifest_.config_schema));
    EXPECT_EQ(storage_.value_map.at("label"), ConfigValue(std::string("from backup")));
}

} // namespace
} // namespace morvex::mods
