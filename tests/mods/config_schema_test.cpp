/*
 * Tests how parse_manifest reads the options list of a config_schema. parse_options wraps each
 * case in an otherwise valid manifest and parses it from a char vector. The first test walks a
 * table of single option entries and checks both the returned error and the key name written to
 * param. The second reads one entry of each type and checks the stored fields and the id lookup.
 * The third turns parsed defaults into ConfigValue values through default_config_value.
 */
#include <gtest/gtest.h>

#include "mod_test_files.h"
#include "morvex_mods/manifest.h"

namespace morvex::mods {
namespace {

// Parses a manifest whose schema holds the given option entries (JSON text).
ModOpenError parse_options(const std::string& entries, ModManifest& manifest, std::string& param) {
    // The entries are spliced between the brackets of an options array, so callers pass one or
    // more comma-separated JSON values rather than a whole array.
    const std::string text = test::manifest_text("m", R"("config_schema": {"options": [)" + entries + "]}");
    // parse_manifest takes bytes rather than a string; the vector is built from the string's
    // range, so it holds no terminating NUL.
    return parse_manifest(manifest, std::vector<char>(text.begin(), text.end()), param);
}

// One table row holds the option entry's JSON text, the error expected from parsing it, and the
// key expected in param, which is empty when parsing succeeds.
struct OptionCase {
    std::string entry;
    ModOpenError error;
    std::string param;
};

TEST(ConfigSchemaTest, EachFailureNamesItsKey) {
    // An entry that is not an object is reported as missing its id. A type value is matched with
    // letter case, so "enum" is refused as a wrong type. precision must be an integer literal: 2.0
    // and 1e2 both fail even though each equals a whole number. An Enum default of the wrong JSON
    // type is a type error, while a string that matches no choice ("on" against "On") is
    // InvalidSchemaDefault.
    const OptionCase cases[] = {
        {R"("not an object")", ModOpenError::MissingSchemaField, "id"},
        {R"({"name": "N", "type": "Enum"})", ModOpenError::MissingSchemaField, "id"},
        {R"({"id": 1, "name": "N", "type": "Enum"})", ModOpenError::WrongSchemaFieldType, "id"},
        {R"({"id": "o", "type": "Enum"})", ModOpenError::MissingSchemaField, "name"},
        {R"({"id": "o", "name": "N", "description": null, "type": "Enum"})", ModOpenError::WrongSchemaFieldType,
         "description"},
        {R"({"id": "o", "name": "N"})", ModOpenError::MissingSchemaField, "type"},
        {R"({"id": "o", "name": "N", "type": "enum"})", ModOpenError::WrongSchemaFieldType, "type"},
        {R"({"id": "o", "name": "N", "type": 1})", ModOpenError::WrongSchemaFieldType, "type"},
        {R"({"id": "o", "name": "N", "type": "Enum", "options": "On"})", ModOpenError::WrongSchemaFieldType,
         "options"},
        {R"({"id": "o", "name": "N", "type": "Enum", "options": ["On", 2]})", ModOpenError::WrongSchemaFieldType,
         "options"},
        {R"({"id": "o", "name": "N", "type": "Enum", "options": ["Off", "On"], "default": 1})",
         ModOpenError::WrongSchemaFieldType, "default"},
        {R"({"id": "o", "name": "N", "type": "Enum", "options": ["Off", "On"], "default": "on"})",
         ModOpenError::InvalidSchemaDefault, "default"},
        {R"({"id": "o", "name": "N", "type": "Number", "min": "0"})", ModOpenError::WrongSchemaFieldType, "min"},
        {R"({"id": "o", "name": "N", "type": "Number", "max": true})", ModOpenError::WrongSchemaFieldType, "max"},
        {R"({"id": "o", "name": "N", "type": "Number", "step": []})", ModOpenError::WrongSchemaFieldType, "step"},
        {R"({"id": "o", "name": "N", "type": "Number", "precision": 2.0})", ModOpenError::WrongSchemaFieldType,
         "precision"},
        {R"({"id": "o", "name": "N", "type": "Number", "precision": 1e2})", ModOpenError::WrongSchemaFieldType,
         "precision"},
        {R"({"id": "o", "name": "N", "type": "Number", "percent": 1})", ModOpenError::WrongSchemaFieldType,
         "percent"},
        {R"({"id": "o", "name": "N", "type": "Number", "default": "1"})", ModOpenError::WrongSchemaFieldType,
         "default"},
        {R"({"id": "o", "name": "N", "type": "String", "default": 3})", ModOpenError::WrongSchemaFieldType,
         "default"},
        // Keys of other types are not looked at.
        {R"({"id": "o", "name": "N", "type": "Enum", "min": "x", "percent": 3})", ModOpenError::Good, ""},
        {R"({"id": "o", "name": "N", "type": "String", "options": 5})", ModOpenError::Good, ""},
    };
    for (const OptionCase& c : cases) {
        // The rows share one loop body, so the entry text is attached to any failure to show which
        // row broke.
        SCOPED_TRACE(c.entry);
        // A fresh manifest and param for each row; param must stay empty for the rows that pass.
        ModManifest manifest;
        std::string param;
        EXPECT_EQ(parse_options(c.entry, manifest, param), c.error);
        EXPECT_EQ(param, c.param);
    }
}

TEST(ConfigSchemaTest, ReadsEachType) {
    ModManifest manifest;
    std::string param;
    // The six entries are an Enum with a repeated choice, an Enum with neither options nor
    // default, a Number with every key set, a Number whose precision exceeds 32 bits, a String,
    // and a String that reuses the id mode.
    ASSERT_EQ(parse_options(R"({"id": "mode", "name": "Mode", "description": "How", "type": "Enum",
                                "options": ["Off", "On", "On"], "default": "On"},
                               {"id": "bare", "name": "Bare", "type": "Enum"},
                               {"id": "speed", "name": "Speed", "type": "Number", "min": 1, "max": 10.5,
                                "step": 0.5, "precision": -1, "percent": true, "default": 2},
                               {"id": "zero", "name": "Zero", "type": "Number", "precision": 4294967298},
                               {"id": "label", "name": "Label", "type": "String", "default": "hi"},
                               {"id": "mode", "name": "Again", "type": "String"})",
                            manifest, param),
              ModOpenError::Good)
        << param;
    const ConfigSchema& schema = manifest.config_schema;
    ASSERT_EQ(schema.options.size(), 6u);

    const ConfigOption& mode = schema.options[0];
    EXPECT_EQ(mode.type, ConfigOptionType::Enum);
    EXPECT_EQ(mode.description, "How");
    // std::get throws if the variant holds another alternative, so this also checks that type Enum
    // selected ConfigOptionEnum.
    const auto& choices = std::get<ConfigOptionEnum>(mode.variant);
    EXPECT_EQ(choices.options, (std::vector<std::string>{"Off", "On", "On"}));
    EXPECT_EQ(choices.default_value, 1u); // the first of equal choices

    const auto& bare = std::get<ConfigOptionEnum>(schema.options[1].variant);
    EXPECT_TRUE(bare.options.empty());
    // With no options and no default, default_value is index 0 even though no choice exists at
    // that index.
    EXPECT_EQ(bare.default_value, 0u);

    const auto& speed = std::get<ConfigOptionNumber>(schema.options[2].variant);
    EXPECT_EQ(speed.min, 1.0);
    EXPECT_EQ(speed.max, 10.5);
    EXPECT_EQ(speed.step, 0.5);
    EXPECT_EQ(speed.precision, -1);
    EXPECT_TRUE(speed.percent);
    EXPECT_EQ(speed.default_value, 2.0);

    // 4294967298 is 2^32 + 2, so keeping its low 32 bits leaves 2; the unset min and percent stay
    // at 0 and false.
    const auto& zero = std::get<ConfigOptionNumber>(schema.options[3].variant);
    EXPECT_EQ(zero.precision, 2); // low 32 bits
    EXPECT_EQ(zero.min, 0.0);
    EXPECT_FALSE(zero.percent);

    EXPECT_EQ(std::get<ConfigOptionString>(schema.options[4].variant).default_value, "hi");
    // A repeated id is kept, and the lookup points at its first option.
    EXPECT_EQ(schema.options_by_id.at("mode"), 0u);
    // label is the fifth entry, at index 4; the later String that reuses mode does not shift it.
    EXPECT_EQ(schema.options_by_id.at("label"), 4u);
}

TEST(ConfigSchemaTest, DefaultsAsValues) {
    ModManifest manifest;
    std::string param;
    ASSERT_EQ(parse_options(R"({"id": "e", "name": "E", "type": "Enum", "options": ["a", "b"], "default": "b"},
                               {"id": "n", "name": "N", "type": "Number", "default": -2.5},
                               {"id": "s", "name": "S", "type": "String", "default": "x"})",
                            manifest, param),
              ModOpenError::Good);
    const auto& options = manifest.config_schema.options;
    // An Enum default comes back as its choice index in a uint32_t: "b" is at index 1.
    EXPECT_EQ(default_config_value(options[0]), ConfigValue(uint32_t{1}));
    EXPECT_EQ(default_config_value(options[1]), ConfigValue(-2.5));
    EXPECT_EQ(default_config_value(options[2]), ConfigValue(std::string("x")));
}

} // namespace
} // namespace morvex::mods
