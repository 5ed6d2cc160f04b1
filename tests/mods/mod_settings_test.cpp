/*
 * Checks how mod settings reach disk and come back: the byte-exact text of the mods list and of
 * one mod's option file, and how the mods list is read back or taken from its backup when the main
 * file is broken. save_mods_config and parse_mods_config cover the list. save_mod_config_storage
 * and parse_mod_config_storage cover a mod's options, checked against the schema parsed from a
 * manifest. The fixture starts a ModContext whose settings thread runs on a SettingsClock. It
 * checks that a burst of changes is written once, after a quiet period the test ends itself, and
 * which values a set call stores.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "backup_file/backup_file.h"
#include "mod_test_files.h"
#include "morvex/game_registry.h"
#include "morvex_mods/config_storage.h"
#include "morvex_mods/mod_context.h"
#include "morvex_mods/mod_settings.h"
#include "morvex_test/temp_folder.h"
#include "settings_clock.h"

namespace morvex::mods {
namespace {

// Reads the whole file in binary mode, so the comparisons below see every byte, including the
// absence of a final newline.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One option of each kind, with defaults, spliced into a manifest as an extra member; the Enum
// choices are indexed 0 to 2, so index 2 is "Auto".
const std::string schema_text = R"("config_schema": {"options": [
    {"id": "mode", "name": "Mode", "type": "Enum", "options": ["Off", "On", "Auto"], "default": "On"},
    {"id": "speed", "name": "Speed", "type": "Number", "min": 0, "max": 10, "default": 1.5},
    {"id": "label", "name": "Label", "type": "String", "default": "plain"}]})";

TEST(ModSettingsFiles, ModsListIsWrittenByteExact) {
    test::TempFolder folder;
    const std::filesystem::path path = folder / "mods.json";
    ASSERT_TRUE(save_mods_config(path, {"zeta", "alpha"}, {"zeta", "größe", "alpha"}));
    EXPECT_EQ(file_text(path), "{\n"
                               "    \"enabled_mods\": [\n"
                               "        \"alpha\",\n"
                               "        \"zeta\"\n"
                               "    ],\n"
                               "    \"mod_order\": [\n"
                               "        \"zeta\",\n"
                               "        \"größe\",\n"
                               "        \"alpha\"\n"
                               "    ]\n"
                               "}");
    // Empty lists still appear, each as "[]" on the key's own line.
    ASSERT_TRUE(save_mods_config(path, {}, {}));
    EXPECT_EQ(file_text(path), "{\n    \"enabled_mods\": [],\n    \"mod_order\": []\n}");
}

TEST(ModSettingsFiles, ModOptionFileIsWrittenByteExactAndReadsBack) {
    test::TempFolder folder;
    ModManifest manifest;
    const std::string text = test::manifest_text("m", schema_text);
    std::string param;
    ASSERT_EQ(parse_manifest(manifest, std::vector<char>(text.begin(), text.end()), param), ModOpenError::Good);
    // The stored "morvex_version" is taken from the project version set here, so it must be set
    // before saving.
    set_project_version(Version{0, 1, 1, ""});

    ConfigStorage storage;
    // "mode" holds the choice index 2, which is written as "Auto"; "gone" has no option in the
    // schema.
    storage.value_map = {{"mode", uint32_t{2}}, {"speed", 3.0}, {"label", std::string("ä \"q\"")}, {"gone", 1.0}};
    const std::filesystem::path path = folder / "m.json";
    // The mod version is written as its three numbers followed by its suffix, "1.2.0-dev"; keys
    // inside "storage" come out in sorted order.
    ASSERT_TRUE(save_mod_config_storage(path, "m", Version{1, 2, 0, "-dev"}, storage, manifest.config_schema));
    // Enum by its choice's text, a whole Number still in floating-point form,
    // an option the schema dropped left out.
    EXPECT_EQ(file_text(path), "{\n"
                               "    \"mod_id\": \"m\",\n"
                               "    \"mod_version\": \"1.2.0-dev\",\n"
                               "    \"morvex_version\": \"0.1.1\",\n"
                               "    \"storage\": {\n"
                               "        \"label\": \"ä \\\"q\\\"\",\n"
                               "        \"mode\": \"Auto\",\n"
                               "        \"speed\": 3.0\n"
                               "    }\n"
                               "}");
    ConfigStorage read;
    ASSERT_TRUE(parse_mod_config_storage(path, "m", read, manifest.config_schema));
    // Only the option the schema dropped is missing from the read-back, and the Enum returns as
    // its index and the Number as a double.
    storage.value_map.erase("gone");
    EXPECT_EQ(read.value_map, storage.value_map);

    // Nothing stored: "storage" is null, and reads back as nothing stored.
    ASSERT_TRUE(save_mod_config_storage(path, "m", Version{1, 0, 0, ""}, {}, manifest.config_schema));
    EXPECT_EQ(file_text(path), "{\n    \"mod_id\": \"m\",\n    \"mod_version\": \"1.0.0\",\n"
                               "    \"morvex_version\": \"0.1.1\",\n    \"storage\": null\n}");
    ConfigStorage empty;
    // The return value goes unchecked here; the test asks only that a null "storage" leaves the
    // map empty.
    parse_mod_config_storage(path, "m", empty, manifest.config_schema);
    EXPECT_TRUE(empty.value_map.empty());
}

TEST(ModSettingsFiles, ModsListReading) {
    struct Case {
        const char* name;
        const char* file;   // null: no file
        const char* backup; // null: no backup
        bool result;
        std::vector<std::string> enabled; // sorted
        std::vector<std::string> order;
        bool pipe_at_name = false; // a FIFO stands at the name (never opened: it would wait for a writer)
    };
    // A list holding any non-string member is dropped as a whole while the other list is still
    // read. A file that is valid JSON but not an object reads as two empty lists with success.
    // Broken text, including trailing bytes after the object, falls back to the backup, and the
    // result is false only when neither file can be read.
    const Case cases[] = {
        {"both lists", R"({"enabled_mods": ["b", "a"], "mod_order": ["a", "b"], "other": 1})", nullptr, true,
         {"a", "b"}, {"a", "b"}},
        {"a number among the enabled", R"({"enabled_mods": ["a", 1], "mod_order": ["b"]})", nullptr, true, {}, {"b"}},
        {"a number in the order", R"({"enabled_mods": ["a"], "mod_order": ["b", 2]})", nullptr, true, {"a"}, {}},
        {"not an object", "[1, 2]", nullptr, true, {}, {}},
        {"broken, backup good", "{\"enabled_mods\": [", R"({"enabled_mods": ["x"]})", true, {"x"}, {}},
        {"trailing bytes, backup good", R"({"enabled_mods": ["a"]} x)", R"({"mod_order": ["y"]})", true, {}, {"y"}},
        {"neither readable", "{", "nope", false, {}, {}},
        {"missing", nullptr, nullptr, false, {}, {}},
        {"a pipe, backup good", nullptr, R"({"mod_order": ["z"]})", true, {}, {"z"}, true},
        {"a pipe, no backup", nullptr, nullptr, false, {}, {}, true},
    };
    for (const Case& c : cases) {
        // A fresh folder per case, so no file or backup carries over between cases.
        test::TempFolder folder;
        const std::filesystem::path path = folder / "mods.json";
        if (c.file != nullptr) folder.write("mods.json", c.file);
        if (c.pipe_at_name) {
            // The FIFO is made only in cases with no file text, so it takes the place of the main
            // file.
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << c.name;
        }
        // The backup's name comes from backup_file::backup_path, the same function the reader is
        // expected to use.
        if (c.backup != nullptr) folder.write(backup_file::backup_path(path).filename().string(), c.backup);
        std::unordered_set<std::string> enabled;
        std::vector<std::string> order;
        EXPECT_EQ(parse_mods_config(path, enabled, order), c.result) << c.name;
        // The enabled names arrive in an unordered set, so they are sorted before comparing with
        // the sorted expectation.
        std::vector<std::string> sorted(enabled.begin(), enabled.end());
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, c.enabled) << c.name;
        EXPECT_EQ(order, c.order) << c.name;
    }
}

class ModSettingsThreadTest : public testing::Test {
protected:
    void SetUp() override {
        set_project_version(Version{0, 1, 1, ""});
        context_.register_game(test::test_game_id);
        context_.set_mods_config_path(folder_ / "mods.json");
        context_.set_mod_config_directory(folder_ / "mod_config");
        // The option directory is created before any write is queued.
        std::filesystem::create_directories(folder_ / "mod_config");
        test::write_mod_folder(folder_ / "mods" / "m", {{"mod.json", test::manifest_text("m", schema_text)}});
        std::string param;
        // The mod opens as index 0, which the tests below use to address it.
        ASSERT_EQ(context_.open_mod_from_path(folder_ / "mods" / "m", param, {}, true), ModOpenError::Good);
    }

    std::filesystem::path option_file() const { return folder_ / "mod_config" / "m.json"; }
    std::filesystem::path option_backup() const { return backup_file::backup_path(option_file()); }

    test::SettingsClock clock_;
    test::TempFolder folder_;
    // Declared after clock_ and folder_, so the context is built after them and destroyed before
    // them, while its settings thread may still call the clock's wait function.
    ModContext context_{clock_.wait()};
};

TEST_F(ModSettingsThreadTest, ABurstOfChangesIsWrittenOnceAfterItsQuietPeriod) {
    for (double speed : {1.0, 2.0, 3.0, 4.0, 5.0}) {
        context_.set_mod_config_value(size_t{0}, "speed", speed);
    }
    // Nothing is written until the quiet period is passed; the five sets pile into one batch.
    clock_.pass_quiet_period();
    ASSERT_TRUE(clock_.wait_for_batches(1));
    // Five messages for five sets, one per call.
    EXPECT_EQ(clock_.messages_taken(), 5);
    // One write: a second one would have moved the first to the backup name.
    EXPECT_TRUE(std::filesystem::exists(option_file()));
    EXPECT_FALSE(std::filesystem::exists(option_backup()));
    EXPECT_NE(file_text(option_file()).find("\"speed\": 5.0"), std::string::npos);

    // The next burst writes both files once each, the list after the options.
    context_.set_mod_config_value(std::string("m"), "label", ConfigValue(std::string("x")));
    // Enabling and then disabling leaves "m" out of the enabled list but keeps it in the order.
    context_.enable_mod("m", true, true);
    context_.enable_mod("m", false, true);
    clock_.pass_quiet_period();
    // The batch count is cumulative, so 2 means this second batch has finished.
    ASSERT_TRUE(clock_.wait_for_batches(2));
    EXPECT_TRUE(std::filesystem::exists(option_backup()));
    EXPECT_NE(file_text(option_file()).find("\"label\": \"x\""), std::string::npos);
    EXPECT_EQ(file_text(folder_ / "mods.json"),
              "{\n    \"enabled_mods\": [],\n    \"mod_order\": [\n        \"m\"\n    ]\n}");
    // The mods list was written only once so far, so no earlier copy was moved to its backup.
    EXPECT_FALSE(std::filesystem::exists(backup_file::backup_path(folder_ / "mods.json")));
}

TEST_F(ModSettingsThreadTest, SettingValues) {
    struct Case {
        const char* option;
        ConfigValue value;
        ConfigValue read_back;
    };
    const Case cases[] = {
        {"mode", uint32_t{2}, uint32_t{2}},
        {"mode", uint32_t{3}, uint32_t{2}},          // past the choices: kept as it was
        {"mode", 1.0, uint32_t{2}},                  // wrong kind
        {"speed", 25.0, 25.0},                       // no range check
        {"speed", std::string("9"), 25.0},
        {"label", std::string("ü"), std::string("ü")},
        {"missing", 1.0, std::monostate{}},          // not in the schema
    };
    // Before any set, the value comes from the schema's default.
    EXPECT_EQ(context_.get_mod_config_value(size_t{0}, "label"), ConfigValue(std::string("plain"))); // default
    for (const Case& c : cases) {
        // Cases run in sequence, so each read-back depends on what the earlier cases stored, such
        // as "mode" staying 2 and "speed" staying 25.0.
        context_.set_mod_config_value(size_t{0}, c.option, c.value);
        EXPECT_EQ(context_.get_mod_config_value(size_t{0}, c.option), c.read_back) << c.option;
    }
    // Every call queued a write of the mod's file, stored or not.
    clock_.pass_quiet_period();
    ASSERT_TRUE(clock_.wait_for_batches(1));
    // Seven cases, seven messages, including the calls whose value was refused.
    EXPECT_EQ(clock_.messages_taken(), int(std::size(cases)));

    // Unknown mods are left alone and read as nothing.
    context_.set_mod_config_value(size_t{7}, "speed", 1.0);
    // An unknown index (7) or id queues nothing, which the unchanged message count below confirms.
    context_.set_mod_config_value(std::string("nobody"), "speed", 1.0);
    EXPECT_EQ(context_.get_mod_config_value(std::string("nobody"), "speed"), ConfigValue{});
    EXPECT_EQ(clock_.messages_taken(), int(std::size(cases)));
}

} // namespace
} // namespace morvex::mods
