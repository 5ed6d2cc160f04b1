/*
 * Tests how mods are found and opened before any loading: scanning a folder of archives, loose
 * folders and container files, opening single paths or in-memory archives, and the error and
 * parameter given for each kind of failure. The opened mods are then queried through the context
 * for ids, order, paths, thumbnails, stored config values and dependency states. Each
 * ModOpeningTest gets a fresh temporary folder and a context that knows one game, a config folder,
 * one extra content type and the vkz container for it. The last test drives the program-wide
 * facade in mod_system instead.
 */
#include <gtest/gtest.h>

#include <functional>

#include "mod_test_files.h"
#include "morvex/game_registry.h"
#include "morvex_mods/mod_context.h"
#include "morvex_mods/mod_system.h"
#include "morvex_test/temp_folder.h"

namespace morvex::mods {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// One option of each type, each with a default. beta uses this schema, and its stored config
// overrides two of the options.
const std::string option_schema = R"("config_schema": {"options": [
    {"id": "mode", "name": "Mode", "type": "Enum", "options": ["Off", "On"], "default": "On"},
    {"id": "speed", "name": "Speed", "type": "Number", "default": 1.5},
    {"id": "label", "name": "Label", "type": "String", "default": "plain"}]})";

class ModOpeningTest : public testing::Test {
protected:
    void SetUp() override {
        context_.register_game(test::test_game_id);
        context_.set_mod_config_directory(folder_ / "mod_config");
        // vesk.json is the content a vkz container may hold; its id is kept to check what a
        // container-only mod is opened with.
        texture_pack_ = context_.register_content_type(ModContentType{"vesk.json", true});
        // Registration returns false when refused; here it must succeed.
        ASSERT_TRUE(context_.register_container_type("vkz", {texture_pack_}, false));
    }

    std::filesystem::path mods() const { return folder_ / "mods"; }

    // The folder every scan test shares; names sort into the order of the lines below.
    void write_mods_folder() {
        // alpha carries both thumbnail files, so opening it must choose one.
        test::write_mod_archive(mods() / "a_first.mvm", {{"mod.json", test::manifest_text("alpha")},
                                                         {"thumb.png", "png"},
                                                         {"thumb.dds", "dds"},
                                                         {"patch.bps", "p"},
                                                         {"mod_syms.bin", "s"}});
        test::write_mod_folder(mods() / "b_loose",
                               {{"mod.json", test::manifest_text("beta", option_schema)}, {"thumb.png", "png"}});
        // Stored values for beta: mode as an option name and speed as a number; label is left to
        // its default.
        folder_.write("mod_config/beta.json", R"({"mod_id": "beta", "storage": {"mode": "Off", "speed": 7}})");
        // No manifest: this file is opened only because vkz is a registered container.
        test::write_mod_archive(mods() / "c_pack.vkz", {{"vesk.json", "{}"}, {"patch.bps", "p"}});
        // Same id as a_first, which is scanned first and keeps it.
        test::write_mod_archive(mods() / "d_dup.mvm", {{"mod.json", test::manifest_text("alpha")}});
        // A manifest for another game, named by manifest_text's third argument.
        test::write_mod_archive(mods() / "e_wrong.mvm",
                                {{"mod.json", test::manifest_text("gamma", "", "othergame")}});
        test::write_mod_archive(mods() / "f_wrong_again.mvm", {{"mod.json", test::manifest_text("gamma")}});
        folder_.write("mods/g_notes.txt", "notes");
        // Upper-case extension: the scan skips it as a non-mod, so extensions are matched as
        // written.
        test::write_mod_archive(mods() / "h_caps.MVM", {{"mod.json", test::manifest_text("caps")}});
        folder_.write("mods/i_broken.mvm", "not a zip");
        test::write_mod_folder(mods() / "j_nomanifest", {{"readme.txt", "x"}});
        // The id 9bad fails the manifest check, which names the field "id" as the parameter.
        test::write_mod_archive(mods() / "k_bad.mvm", {{"mod.json", test::manifest_text("9bad")}});
    }

    test::TempFolder folder_;
    ModContext context_;
    ModContentTypeId texture_pack_;
};

TEST_F(ModOpeningTest, ScanOpensEachKindAndReportsEachFailure) {
    write_mods_folder();
    testing::internal::CaptureStdout();
    std::vector<ModOpenErrorDetails> failures = context_.scan_mod_folder(mods());
    // Every entry except the two skipped files prints an opening line, failures included, with the
    // name shown without its extension.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Opening mod a_first\n"
                                                      "Opening mod b_loose\n"
                                                      "Opening mod c_pack\n"
                                                      "Opening mod d_dup\n"
                                                      "Opening mod e_wrong\n"
                                                      "Opening mod f_wrong_again\n"
                                                      "Skipping non-mod g_notes.txt\n"
                                                      "Skipping non-mod h_caps.MVM\n"
                                                      "Opening mod i_broken\n"
                                                      "Opening mod j_nomanifest\n"
                                                      "Opening mod k_bad\n");

    struct Expected {
        const char* file;
        ModOpenError error;
        const char* param;
    };
    // Failures come in scan order, each with the scanned path, the error and its detail text.
    const Expected expected[] = {
        {"d_dup.mvm", ModOpenError::DuplicateMod, "alpha"},
        {"e_wrong.mvm", ModOpenError::WrongGame, "othergame"},
        // The mod for another game still took its id.
        {"f_wrong_again.mvm", ModOpenError::DuplicateMod, "gamma"},
        {"i_broken.mvm", ModOpenError::InvalidZip, "not a zip archive"},
        {"j_nomanifest", ModOpenError::MissingManifest, ""},
        {"k_bad.mvm", ModOpenError::InvalidManifestSchema, "id"},
    };
    ASSERT_EQ(failures.size(), std::size(expected));
    for (size_t i = 0; i < failures.size(); i++) {
        EXPECT_EQ(failures[i].mod_path, mods() / expected[i].file);
        EXPECT_EQ(failures[i].error, expected[i].error) << expected[i].file;
        EXPECT_EQ(failures[i].error_param, expected[i].param) << expected[i].file;
    }

    // Only alpha, beta and the pack opened, and their order indices follow scan order.
    ASSERT_EQ(context_.num_opened_mods(), 3u);
    EXPECT_EQ(context_.get_mod_id(0), "alpha");
    EXPECT_EQ(context_.get_mod_id(1), "beta");
    // The pack has no manifest, so its id is its file stem.
    EXPECT_EQ(context_.get_mod_id(2), "c_pack");
    EXPECT_EQ(context_.get_mod_order_index("c_pack"), 2u);
    // Lookup by the bare file name gives the id; get_mod_filename gives the full path back.
    EXPECT_EQ(context_.get_mod_id_from_filename("a_first.mvm"), "alpha");
    EXPECT_EQ(context_.get_mod_filename("beta"), (mods() / "b_loose").string());
    // "thumb.dds" wins over "thumb.png".
    EXPECT_EQ(context_.get_mod_thumbnail("alpha"), (std::vector<char>{'d', 'd', 's'}));
    EXPECT_EQ(context_.get_mod_thumbnail("beta"), (std::vector<char>{'p', 'n', 'g'}));
}

TEST_F(ModOpeningTest, ContentStoredValuesAndMadeUpManifest) {
    write_mods_folder();
    testing::internal::CaptureStdout();
    context_.scan_mod_folder(mods());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(context_.num_opened_mods(), 3u);

    // Every registered type is looked for in an archive, in registration order.
    const ModHandle& alpha = *context_.opened_mod(0);
    EXPECT_EQ(alpha.content_types, (std::vector<ModContentTypeId>{{0}, {1}}));
    // Index 0 is the only game registered.
    EXPECT_EQ(alpha.game_indices, std::vector<size_t>{0});

    // Stored values that fit, defaults for the rest.
    EXPECT_EQ(context_.get_mod_config_value(1, "mode"), ConfigValue(uint32_t{0}));
    // The stored "Off" for mode became index 0 of the enum's options, read above through mod index
    // 1. The stored whole number 7 comes back as the double 7.0.
    EXPECT_EQ(context_.get_mod_config_value("beta", "speed"), ConfigValue(7.0));
    EXPECT_EQ(context_.get_mod_config_value("beta", "label"), ConfigValue(std::string("plain")));
    // An option the schema lacks, a mod index past the end and an unknown id all give an empty
    // ConfigValue instead of failing.
    EXPECT_EQ(context_.get_mod_config_value("beta", "nothing"), ConfigValue());
    EXPECT_EQ(context_.get_mod_config_value(99, "mode"), ConfigValue());
    EXPECT_EQ(context_.get_mod_config_value("nobody", "mode"), ConfigValue());
    EXPECT_EQ(context_.get_mod_config_schema("beta").options.size(), 3u);
    EXPECT_TRUE(context_.get_mod_config_schema("nobody").options.empty());
    // SIZE_MAX marks an id with no opened mod.
    EXPECT_EQ(context_.get_mod_order_index("nobody"), SIZE_MAX);

    // A pack without a manifest is named after its file and made for every game;
    // only its own content type is looked for, though it holds a ROM patch too.
    const ModHandle& pack = *context_.opened_mod(2);
    EXPECT_EQ(pack.manifest.mod_id, "c_pack");
    EXPECT_EQ(pack.manifest.display_name, "c_pack");
    EXPECT_EQ(pack.manifest.authors, std::vector<std::string>{"Unknown"});
    EXPECT_EQ(pack.manifest.version.to_string(), "0.0.0");
    EXPECT_EQ(pack.manifest.minimum_morvex_version.to_string(), "0.0.0");
    EXPECT_TRUE(pack.manifest.enabled_by_default);
    EXPECT_EQ(pack.manifest.mod_game_ids, std::vector<std::string>{test::test_game_id});
    EXPECT_EQ(pack.content_types, std::vector<ModContentTypeId>{texture_pack_});
    EXPECT_TRUE(pack.thumbnail.empty());
}

TEST_F(ModOpeningTest, EmptyDdsThumbnailIsTheThumbnail) {
    test::write_mod_folder(mods() / "m", {{"mod.json", test::manifest_text("m")}, {"thumb.dds", ""},
                                          {"thumb.png", "png"}});
    std::string param;
    ASSERT_EQ(context_.open_mod_from_path(mods() / "m", param, {}, true), ModOpenError::Good);
    // The thumbnail is the dds file's empty contents, not the png's, so an empty dds does not make
    // opening fall back.
    EXPECT_TRUE(context_.opened_mod(0)->thumbnail.empty());
}

TEST_F(ModOpeningTest, ModsHeldInMemory) {
    test::TempFolder archives;
    // Archives are built in a separate folder and read back as bytes, so none of them appear in
    // the scanned mods folder.
    auto archive_bytes = [&](const std::string& name, const Files& files) {
        test::write_mod_archive(archives / name, files);
        return test::read_file(archives / name);
    };
    test::write_mod_folder(mods() / "beta", {{"mod.json", test::manifest_text("beta")}});
    const test::Bytes shadowed = archive_bytes("1", {{"mod.json", test::manifest_text("beta")}});
    const test::Bytes in_memory = archive_bytes("2", {{"mod.json", test::manifest_text("mem")}});
    const test::Bytes no_manifest = archive_bytes("3", {{"vesk.json", "{}"}});
    const test::Bytes junk = {1, 2, 3};
    // Registration only records the bytes; they are opened, and their failures reported, by the
    // scan below.
    context_.register_embedded_mod("beta", shadowed);
    context_.register_embedded_mod("mem", in_memory);
    context_.register_embedded_mod("mem", junk); // the first registration of an id stays
    context_.register_embedded_mod("no_manifest", no_manifest);
    context_.register_embedded_mod("junk", junk);

    testing::internal::CaptureStdout();
    std::vector<ModOpenErrorDetails> failures = context_.scan_mod_folder(mods());
    // Only the folder mod prints an opening line; embedded archives open without one.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Opening mod beta\n");
    ASSERT_EQ(failures.size(), 2u);
    // junk was registered after no_manifest but is reported first, so failures do not follow
    // registration order. Embedded failures carry the registered id where a path would be.
    EXPECT_EQ(failures[0].mod_path, "junk");
    EXPECT_EQ(failures[0].error, ModOpenError::InvalidZip);
    EXPECT_EQ(failures[1].mod_path, "no_manifest");
    // An embedded archive without mod.json is not opened as a container pack, unlike c_pack.vkz.
    EXPECT_EQ(failures[1].error, ModOpenError::MissingManifest);
    ASSERT_EQ(context_.num_opened_mods(), 2u);
    EXPECT_EQ(context_.get_mod_path(0), mods() / "beta"); // the folder's mod wins
    EXPECT_EQ(context_.get_mod_id(1), "mem");
    // A mod held only in memory has no path.
    EXPECT_TRUE(context_.get_mod_path(1).empty());
}

// A damaged archive from Python's zipfile names the zip reader's reason, on
// disk and in memory. The end record is the last 22 bytes of an archive
// without a comment.
TEST_F(ModOpeningTest, DamagedArchivesNameTheZipReadersReason) {
    test::TempFolder archives;
    test::write_mod_archive(archives / "whole.mvm", {{"mod.json", test::manifest_text("whole")}});
    const test::Bytes whole = test::read_file(archives / "whole.mvm");
    // With no archive comment, the end record starts 22 bytes before the end.
    const size_t end_record = whole.size() - 22;
    // Bytes 16 to 19 of the end record hold the central directory's offset, little-endian; bytes
    // 10 02 00 00 would give 0x210.
    const size_t directory = size_t(whole[end_record + 16]) | size_t(whole[end_record + 17]) << 8 |
                             size_t(whole[end_record + 18]) << 16 | size_t(whole[end_record + 19]) << 24;
    // Writes value little-endian: 0x12345678 becomes 78 56 34 12.
    auto put_u32 = [](test::Bytes& bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; i++) bytes[at + i] = uint8_t(value >> (8 * i));
    };
    struct Damage {
        const char* name;
        std::function<void(test::Bytes&)> damage;
        const char* reason;
    };
    // end_record_cut_off drops the whole end record, and second_disk sets the disk number two
    // bytes after the record's signature. directory_past_the_end points the directory offset at
    // the archive's own size, and directory_entry_signature flips the first signature byte of the
    // first directory entry.
    const Damage damages[] = {
        {"text", [](test::Bytes& b) { b = test::bytes_of("not a zip"); }, "not a zip archive"},
        {"empty", [](test::Bytes& b) { b.clear(); }, "not a zip archive"},
        {"end_record_cut_off", [&](test::Bytes& b) { b.resize(end_record); }, "not a zip archive"},
        {"second_disk", [&](test::Bytes& b) { b[end_record + 4] = 1; }, "spanned archives are not supported"},
        {"directory_past_the_end", [&](test::Bytes& b) { put_u32(b, end_record + 16, uint32_t(b.size())); },
         "the central directory is damaged"},
        {"directory_entry_signature", [&](test::Bytes& b) { b[directory] ^= 0xFF; },
         "the central directory is damaged"},
    };
    for (const Damage& damage : damages) {
        // Each damage works on a fresh copy of the whole archive.
        test::Bytes bytes = whole;
        damage.damage(bytes);
        const std::filesystem::path path = archives.write(std::string(damage.name) + ".mvm", bytes);
        std::string param;
        // The same bytes must fail with the same reason from disk and from memory; param is
        // cleared between the two so a stale reason cannot pass.
        EXPECT_EQ(context_.open_mod_from_path(path, param, {}, true), ModOpenError::InvalidZip) << damage.name;
        EXPECT_EQ(param, damage.reason) << damage.name;
        param.clear();
        EXPECT_EQ(context_.open_mod_from_memory(bytes, param, {}, true), ModOpenError::InvalidZip) << damage.name;
        EXPECT_EQ(param, damage.reason) << damage.name << " in memory";
    }
    // None of the damaged archives was opened.
    EXPECT_EQ(context_.num_opened_mods(), 0u);
}

TEST_F(ModOpeningTest, OpenFromPathFailures) {
    // The stale value shows that a failing open clears param.
    std::string param = "stale";
    EXPECT_EQ(context_.open_mod_from_path(folder_ / "missing.mvm", param, {}, true), ModOpenError::DoesNotExist);
    EXPECT_EQ(param, "");
    test::write_mod_folder(mods() / "bad_game", {{"mod.json", test::manifest_text("m", "", "elsewhere")}});
    // WrongGame reports the manifest's game id as its parameter.
    EXPECT_EQ(context_.open_mod_from_path(mods() / "bad_game", param, {}, true), ModOpenError::WrongGame);
    EXPECT_EQ(param, "elsewhere");
    EXPECT_EQ(context_.num_opened_mods(), 0u);
}

TEST_F(ModOpeningTest, ContainerRegistrationRules) {
    // Refused are the extension the scan already opens as mod archives, an extension containing a
    // dot, and a content type id that was never registered.
    EXPECT_FALSE(context_.register_container_type("mvm", {}, true));
    EXPECT_FALSE(context_.register_container_type("tar.gz", {}, true));
    EXPECT_FALSE(context_.register_container_type("pak", {ModContentTypeId{99}}, true));
    // A new extension for a registered content type is accepted.
    EXPECT_TRUE(context_.register_container_type("pak", {texture_pack_}, true));
}

TEST_F(ModOpeningTest, ScanAndCloseRefusedWhileModsAreLoaded) {
    test::write_mod_folder(mods() / "beta", {{"mod.json", test::manifest_text("beta")}});
    testing::internal::CaptureStdout();
    context_.scan_mod_folder(mods());
    context_.enable_mod("beta", true, false);
    // Once beta is loaded, the context refuses both scanning and closing.
    EXPECT_TRUE(test::load_test_game(context_).empty());
    test::write_mod_folder(mods() / "later", {{"mod.json", test::manifest_text("later")}});
    // The refused scan returns no failures and does not open later, as the count of 1 below shows.
    EXPECT_TRUE(context_.scan_mod_folder(mods()).empty());
    EXPECT_FALSE(context_.close_mods());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Opening mod beta\n"
                                                      "Loading mod beta\n"
                                                      "[WARN] Cannot scan the mods folder while mods are loaded\n"
                                                      "[WARN] Cannot close the mods while mods are loaded\n");
    EXPECT_EQ(context_.num_opened_mods(), 1u);

    context_.unload_mods();
    // Once the mods are unloaded, closing succeeds and drops the opened mod.
    EXPECT_TRUE(context_.close_mods());
    EXPECT_EQ(context_.num_opened_mods(), 0u);
}

TEST_F(ModOpeningTest, DependencyStates) {
    test::write_mod_folder(mods() / "a_lib", {{"mod.json", test::manifest_text("lib")}}); // version 1.2.3
    test::write_mod_folder(mods() / "b_user", {{"mod.json", test::manifest_text("user", R"(
        "dependencies": ["lib:1.2.3-beta"], "optional_dependencies": ["newer:1.2.4", "absent"])")}});
    test::write_mod_folder(mods() / "c_newer", {{"mod.json", test::manifest_text("newer")}});
    testing::internal::CaptureStdout();
    context_.scan_mod_folder(mods());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(context_.num_opened_mods(), 3u);

    // is_dependency_met gives 0 for met, 1 for loaded but not declared, 2 for declared but not
    // loaded, and 3 for loaded in an older version than required. Index 1 is user, opened after
    // a_lib by name.
    EXPECT_EQ(context_.is_dependency_met(1, "lib"), 2); // declared, nothing loaded yet
    context_.enable_mod("lib", true, false);
    context_.enable_mod("newer", true, false);
    testing::internal::CaptureStdout();
    // user is never enabled, yet its declared dependencies are still answered against the loaded
    // mods.
    EXPECT_TRUE(test::load_test_game(context_).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading mod lib\nLoading mod newer\n");
    EXPECT_EQ(context_.is_dependency_met(1, "lib"), 0);     // suffixes do not count
    EXPECT_EQ(context_.is_dependency_met(1, "newer"), 3);   // 1.2.3 is older than 1.2.4
    EXPECT_EQ(context_.is_dependency_met(1, "absent"), 2);
    // Index 0 is lib, which declares nothing.
    EXPECT_EQ(context_.is_dependency_met(0, "newer"), 1);   // loaded, but not declared
    context_.unload_mods();
    // Unloading puts lib back in the not-loaded state.
    EXPECT_EQ(context_.is_dependency_met(1, "lib"), 2);
}

// The facade over the program's one context, with the data folder in a temporary folder.
TEST(ModSystemTest, ScanPrintsEachFailureAfterOpening) {
    test::TempFolder data;
    // initialize_mods creates the mods and mod_config folders under this registered path.
    register_config_path(data.path());
    initialize_mods();
    initialize_mods(); // folders that exist are kept as they are
    EXPECT_TRUE(std::filesystem::is_directory(data / "mods"));
    EXPECT_TRUE(std::filesystem::is_directory(data / "mod_config"));
    EXPECT_EQ(get_mods_directory(), data / "mods");
    register_game(test::test_game_id);

    testing::internal::CaptureStdout();
    // An empty mods folder scans without output and still reports success.
    EXPECT_TRUE(scan_mods());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    data.write("mods/broken.mvm", "broken");
    test::write_mod_folder(data / "mods" / "good", {{"mod.json", test::manifest_text("good")}});
    test::write_mod_folder(data / "mods" / "other", {{"mod.json", test::manifest_text("other", "", "elsewhere")}});
    test::write_mod_folder(data / "mods" / "plain", {{"readme.txt", "no manifest"}});
    testing::internal::CaptureStdout();
    // scan_mods returns true even when some mods fail. Each failure is printed after all the
    // opening lines, with the full path and a readable message.
    EXPECT_TRUE(scan_mods());
    const std::string broken = (data / "mods" / "broken.mvm").string();
    const std::string other = (data / "mods" / "other").string();
    const std::string plain = (data / "mods" / "plain").string();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Opening mod broken\n"
              "Opening mod good\n"
              "Opening mod other\n"
              "Opening mod plain\n"
              "Error opening mod " + broken + ": Mod is an invalid zip file (not a zip archive)\n"
              "Error opening mod " + other + ": Mod is for a different game (elsewhere)\n"
              "Error opening mod " + plain + ": Mod is missing a mod.json\n");
    EXPECT_EQ(get_mod_id(0), "good");
    EXPECT_EQ(get_mod_order_index("good"), 0u);
    // Index 5 holds no mod, so the value is empty.
    EXPECT_EQ(get_mod_config_value(5, "x"), ConfigValue());
    // Drops the mods this test opened from the program-wide context.
    EXPECT_TRUE(close_mods());
}

} // namespace
} // namespace morvex::mods
