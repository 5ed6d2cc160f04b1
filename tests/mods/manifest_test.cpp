/*
 * Tests parse_manifest on whole mod manifests, and tests is_valid_mod_id. changed builds most
 * failing cases from a valid sample by replacing or removing one member, so only that member can
 * cause the error. The table test checks the returned ModOpenError and what is written to param,
 * which starts as a marker so that a case that leaves it alone can be told apart. Other tests read
 * every field of a full manifest, check the defaults of optional fields, and check that a failed
 * list is left empty.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mod_test_files.h"
#include "morvex_mods/manifest.h"

namespace morvex::mods {
namespace {

using nlohmann::json;

// parse_manifest takes raw bytes, not a string.
std::vector<char> chars(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

// A valid manifest with one member replaced (value given as JSON text) or,
// with an empty value, removed.
std::string changed(const std::string& key, const std::string& value) {
    json manifest = json::parse(test::manifest_text("sample"));
    // An empty value cannot be JSON, so it is used to mean removal.
    if (value.empty()) {
        manifest.erase(key);
    } else {
        // The new value is parsed, so it must be valid JSON text.
        manifest[key] = json::parse(value);
    }
    // With no indent argument, dump writes the manifest back as compact JSON.
    return manifest.dump();
}

struct ManifestCase {
    std::string text;
    ModOpenError error;
    std::string param;
};

// Marker for param: parse errors, a non-object top level, and success all leave this text in
// place.
constexpr const char* untouched = "untouched";

TEST(ManifestTest, EachFailureNamesItsKeyOrText) {
    // Field errors name the key, while version and dependency errors name the bad text itself,
    // such as 1.0. Ids must be non-empty, must not start with a digit, and must not contain a
    // dash, a slash, or a non-ASCII letter. A dependency is an id with an optional :version, and
    // an empty id, an empty version or a two-part version is refused. An empty config_schema
    // reports options as missing, while an options value that is not an array is a manifest field
    // type error.
    const ManifestCase cases[] = {
        {"", ModOpenError::ManifestParseFailed, untouched},
        {"[]", ModOpenError::InvalidManifestSchema, untouched},
        {R"({"game_id": "quellmar"} trailing)", ModOpenError::ManifestParseFailed, untouched},
        {R"({"game_id": "quellmar", /* no comments */ "id": "a"})", ModOpenError::ManifestParseFailed, untouched},
        // The table's order decides: game_id is looked at before anything else.
        {R"({"id": 5, "version": 1, "authors": 3})", ModOpenError::MissingManifestField, "game_id"},
        {changed("game_id", "5"), ModOpenError::WrongManifestFieldType, "game_id"},
        {changed("id", ""), ModOpenError::MissingManifestField, "id"},
        {changed("id", "true"), ModOpenError::WrongManifestFieldType, "id"},
        {changed("id", R"("9lives")"), ModOpenError::InvalidManifestSchema, "id"},
        {changed("id", R"("../escape")"), ModOpenError::InvalidManifestSchema, "id"},
        {changed("id", R"("")"), ModOpenError::InvalidManifestSchema, "id"},
        {changed("id", R"("has-dash")"), ModOpenError::InvalidManifestSchema, "id"},
        {changed("id", R"("caf\u00e9")"), ModOpenError::InvalidManifestSchema, "id"},
        {changed("display_name", ""), ModOpenError::MissingManifestField, "display_name"},
        {changed("description", "null"), ModOpenError::WrongManifestFieldType, "description"},
        {changed("short_description", "1"), ModOpenError::WrongManifestFieldType, "short_description"},
        {changed("version", R"("1.0")"), ModOpenError::InvalidVersion, "1.0"},
        {changed("version", "1"), ModOpenError::WrongManifestFieldType, "version"},
        {changed("version", ""), ModOpenError::MissingManifestField, "version"},
        {changed("authors", ""), ModOpenError::MissingManifestField, "authors"},
        {changed("authors", R"(["a", 1])"), ModOpenError::WrongManifestFieldType, "authors"},
        {changed("authors", R"("a")"), ModOpenError::WrongManifestFieldType, "authors"},
        {changed("minimum_morvex_version", R"("1.2.x")"), ModOpenError::InvalidMinimumVersion, "1.2.x"},
        {changed("minimum_morvex_version", ""), ModOpenError::MissingManifestField, "minimum_morvex_version"},
        {changed("enabled_by_default", R"("yes")"), ModOpenError::WrongManifestFieldType, "enabled_by_default"},
        {changed("dependencies", R"("lib")"), ModOpenError::WrongManifestFieldType, "dependencies"},
        {changed("dependencies", R"(["lib", 2])"), ModOpenError::WrongManifestFieldType, "dependencies"},
        {changed("dependencies", R"(["9lives"])"), ModOpenError::InvalidDependency, "9lives"},
        {changed("dependencies", R"(["lib:"])"), ModOpenError::InvalidDependency, "lib:"},
        {changed("dependencies", R"(["lib:1.0"])"), ModOpenError::InvalidDependency, "lib:1.0"},
        {changed("dependencies", R"([":1.0.0"])"), ModOpenError::InvalidDependency, ":1.0.0"},
        {changed("optional_dependencies", "[1]"), ModOpenError::WrongManifestFieldType, "optional_dependencies"},
        {changed("native_libraries", "[]"), ModOpenError::WrongManifestFieldType, "native_libraries"},
        {changed("native_libraries", R"({"lib": "f"})"), ModOpenError::WrongManifestFieldType, "native_libraries"},
        {changed("config_schema", "[]"), ModOpenError::WrongManifestFieldType, "config_schema"},
        {changed("config_schema", "{}"), ModOpenError::MissingSchemaField, "options"},
        {changed("config_schema", R"({"options": {}})"), ModOpenError::WrongManifestFieldType, "options"},
        {test::manifest_text("sample"), ModOpenError::Good, untouched},
    };
    for (const ManifestCase& c : cases) {
        SCOPED_TRACE(c.text);
        ModManifest manifest;
        // The marker is set before each parse.
        std::string param = untouched;
        EXPECT_EQ(parse_manifest(manifest, chars(c.text), param), c.error);
        EXPECT_EQ(param, c.param);
    }
}

TEST(ManifestTest, ReadsEveryField) {
    // Sets every optional member and adds an unknown key, which parsing accepts and ignores.
    const std::string text = test::manifest_text(
        "full_mod", R"("description": "Long text", "short_description": "Short", "enabled_by_default": false,
        "dependencies": ["lib_core:1.2.0", "extra", "lib_core:2.0.0-beta"], "optional_dependencies": ["*", "."],
        "native_libraries": {"zeta": ["z1"], "alpha": ["a1", "a2"]},
        "config_schema": {"options": [{"id": "speed", "name": "Speed", "type": "Number"}]},
        "unknown_key": {"ignored": true})");
    ModManifest manifest;
    std::string param;
    ASSERT_EQ(parse_manifest(manifest, chars(text), param), ModOpenError::Good) << param;

    // The single game_id string is stored as a one-element list.
    EXPECT_EQ(manifest.mod_game_ids, std::vector<std::string>{"quellmar"});
    EXPECT_EQ(manifest.mod_id, "full_mod");
    // The display name, versions and authors checked below come from manifest_text, not from the
    // members written here.
    EXPECT_EQ(manifest.display_name, "Name of full_mod");
    EXPECT_EQ(manifest.description, "Long text");
    EXPECT_EQ(manifest.short_description, "Short");
    EXPECT_EQ(manifest.version.to_string(), "1.2.3");
    EXPECT_EQ(manifest.minimum_morvex_version.to_string(), "0.1.0");
    EXPECT_EQ(manifest.authors, std::vector<std::string>{"Someone"});
    EXPECT_FALSE(manifest.enabled_by_default);

    // The three required and two optional dependencies form one list in order, with optional set
    // on the last two.
    ASSERT_EQ(manifest.dependencies.size(), 5u);
    EXPECT_EQ(manifest.dependencies[0].mod_id, "lib_core");
    EXPECT_EQ(manifest.dependencies[0].version.to_string(), "1.2.0");
    EXPECT_EQ(manifest.dependencies[1].mod_id, "extra");
    // A dependency written without :version gets version 0.0.0.
    EXPECT_EQ(manifest.dependencies[1].version.to_string(), "0.0.0");
    // Index 2 is lib_core again, with a prerelease version, and it is kept as a separate entry.
    EXPECT_FALSE(manifest.dependencies[2].optional);
    EXPECT_EQ(manifest.dependencies[3].mod_id, "*");
    EXPECT_TRUE(manifest.dependencies[3].optional);
    EXPECT_EQ(manifest.dependencies[4].mod_id, ".");
    // A repeated id keeps the index of its first entry.
    EXPECT_EQ(manifest.dependencies_by_id.at("lib_core"), 0u);
    // The optional entry "." is kept as written and is found by its id.
    EXPECT_EQ(manifest.dependencies_by_id.at("."), 4u);

    ASSERT_EQ(manifest.native_libraries.size(), 2u);
    // The libraries come out ordered by name, alpha before zeta, although zeta is written first.
    EXPECT_EQ(manifest.native_libraries[0].name, "alpha");
    EXPECT_EQ(manifest.native_libraries[0].exports, (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(manifest.native_libraries[1].name, "zeta");
    ASSERT_EQ(manifest.config_schema.options.size(), 1u);
    EXPECT_EQ(manifest.config_schema.options[0].id, "speed");
}

TEST(ManifestTest, DefaultsOfOptionalFields) {
    ModManifest manifest;
    std::string param;
    ASSERT_EQ(parse_manifest(manifest, chars(test::manifest_text("plain", R"("authors": [])")), param),
              ModOpenError::Good);
    // enabled_by_default is true when the member is absent.
    EXPECT_TRUE(manifest.enabled_by_default);
    EXPECT_TRUE(manifest.authors.empty());
    EXPECT_TRUE(manifest.description.empty());
    EXPECT_TRUE(manifest.dependencies.empty());
    EXPECT_TRUE(manifest.config_schema.options.empty());
}

TEST(ManifestTest, FailedListLeavesItEmpty) {
    ModManifest manifest;
    std::string param;
    // The bad element comes after a good one, yet authors ends up empty rather than holding "a".
    EXPECT_EQ(parse_manifest(manifest, chars(changed("authors", R"(["a", 1])")), param),
              ModOpenError::WrongManifestFieldType);
    EXPECT_TRUE(manifest.authors.empty());
}

TEST(ManifestTest, ModIdRule) {
    // A valid id starts with a letter or an underscore, and digits may follow.
    for (const char* id : {"a", "_", "Mod_2", "_9"}) {
        EXPECT_TRUE(is_valid_mod_id(id)) << id;
    }
    // Refused ids include an empty one, ones with a leading digit or dash, and ones with a space,
    // slash, backslash or dot.
    for (const char* id : {"", "9a", "a b", "a/b", "..", "a.b", "a\\b", "-a"}) {
        EXPECT_FALSE(is_valid_mod_id(id)) << id;
    }
}

} // namespace
} // namespace morvex::mods
