// Manifests and stored option files come from anywhere: mutated texts must be
// refused or read, never crash or read out of bounds (run under the address
// sanitizer). Longer runs: MORVEX_MODS_FUZZ_ITERATIONS=<n>.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "mod_test_files.h"
#include "morvex_mods/config_storage.h"
#include "morvex_mods/manifest.h"
#include "morvex_test/temp_folder.h"

namespace morvex::mods {
namespace {

// A non-numeric value makes atoi return 0, which means no iterations; when unset, 3000 are run.
int iterations() {
    const char* text = std::getenv("MORVEX_MODS_FUZZ_ITERATIONS");
    return text != nullptr ? std::atoi(text) : 3000;
}

// The seed manifest sets every optional member and all three option kinds, so mutations can reach
// each part of the parser.
const std::string seed_manifest = test::manifest_text("fuzz", R"(
    "description": "d", "dependencies": ["lib:1.2.3", "x"], "optional_dependencies": ["*"],
    "native_libraries": {"n": ["f", "g"]}, "enabled_by_default": false,
    "config_schema": {"options": [
        {"id": "e", "name": "E", "type": "Enum", "options": ["a", "b"], "default": "b"},
        {"id": "n", "name": "N", "type": "Number", "min": -1, "max": 2.5, "precision": 3, "percent": true},
        {"id": "s", "name": "S", "type": "String", "default": "t"}]})");

// One random edit: flip, insert or delete a byte, or insert a JSON token.
void mutate(std::string& text, std::mt19937& random) {
    static const char* const tokens[] = {"{", "}", "[", "]", "\"", ":", ",", "null", "1e999", "-0", "\\u0000",
                                         "\\ud800", "true", "\xff", "1.0.0"};
    // The position is chosen before the edit kind; an empty text uses position 0.
    const size_t at = text.empty() ? 0 : random() % text.size();
    switch (random() % 4) {
    case 0:
        if (!text.empty()) text[at] = static_cast<char>(random());
        break;
    case 1: text.insert(at, 1, static_cast<char>(random())); break;
    case 2:
        // Erases 1 to 8 bytes; erase stops at the end of the text when fewer remain.
        if (!text.empty()) text.erase(at, 1 + random() % 8);
        break;
    // Inserts one token from the table at the chosen position.
    default: text.insert(at, tokens[random() % std::size(tokens)]); break;
    }
}

TEST(UntrustedInputFuzzTest, MutatedManifests) {
    // A fixed seed makes every run produce the same mutations.
    std::mt19937 random(46);
    int good = 0;
    for (int i = 0; i < iterations(); i++) {
        std::string text = seed_manifest;
        // Each text gets between 1 and 4 edits on top of the seed.
        for (int edits = 1 + random() % 4; edits > 0; edits--) {
            mutate(text, random);
        }
        ModManifest manifest;
        std::string param;
        if (parse_manifest(manifest, std::vector<char>(text.begin(), text.end()), param) == ModOpenError::Good) {
            good++;
            // Any manifest that is accepted must still carry a valid mod id.
            EXPECT_TRUE(is_valid_mod_id(manifest.mod_id));
        }
    }
    EXPECT_GT(good, 0); // the mutations leave some manifests whole
}

TEST(UntrustedInputFuzzTest, DeepNestingIsRefused) {
    // Both depths must be refused, the second far deeper than the first.
    for (size_t depth : {size_t(100), size_t(100000)}) {
        const std::string text = test::manifest_text("deep", R"("extra": )" + std::string(depth, '[') +
                                                                 std::string(depth, ']'));
        ModManifest manifest;
        std::string param;
        EXPECT_EQ(parse_manifest(manifest, std::vector<char>(text.begin(), text.end()), param),
                  ModOpenError::ManifestParseFailed);
    }
}

TEST(UntrustedInputFuzzTest, MutatedStoredOptionFiles) {
    ModManifest manifest;
    std::string param;
    ASSERT_EQ(parse_manifest(manifest, std::vector<char>(seed_manifest.begin(), seed_manifest.end()), param),
              ModOpenError::Good);
    // "other" has no option in the schema, and "n": 2 lies inside the Number's range.
    const std::string seed = R"({"mod_id": "fuzz", "storage": {"e": "a", "n": 2, "s": "x", "other": [1]}})";
    test::TempFolder folder;
    std::mt19937 random(204);
    // A tenth of the iterations, since each one writes a file.
    for (int i = 0; i < iterations() / 10; i++) {
        std::string text = seed;
        for (int edits = 1 + random() % 4; edits > 0; edits--) {
            mutate(text, random);
        }
        ConfigStorage storage;
        // Whatever the parse returns, the test checks only what ended up stored.
        parse_mod_config_storage(folder.write("fuzz.json", text), "fuzz", storage, manifest.config_schema);
        for (const auto& [id, value] : storage.value_map) {
            // at() throws for an id with no option, so every stored id must be in the schema.
            const ConfigOption& option = manifest.config_schema.options[manifest.config_schema.options_by_id.at(id)];
            // The variant's index must equal the option's type value, so every stored value has
            // its option's kind.
            EXPECT_EQ(value.index(), static_cast<size_t>(option.type)) << id;
        }
    }
}

} // namespace
} // namespace morvex::mods
