/*
 * Helpers that build mod inputs for the tests: manifest text from an id and extra members, mods
 * written as a zip archive or a loose folder, and a context opened with a list of mods. They also
 * hold the test game's registry entry and a mod load run for that game. open_mods_in_order uses
 * manifest_text and write_mod_folder for each id. load_test_game sets the project version before
 * loading.
 */
#include "mod_test_files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace morvex::test {

std::string manifest_text(const std::string& mod_id, const std::string& extra, const std::string& game_id) {
    // Every manifest has the fixed version 1.2.3, one author and minimum version 0.1.0; only id,
    // name and game vary.
    std::string text = R"({"game_id": ")" + game_id + R"(", "id": ")" + mod_id + R"(", "display_name": "Name of )" +
                       mod_id + R"(", "version": "1.2.3", "authors": ["Someone"], "minimum_morvex_version": "0.1.0")";
    // An empty `extra` adds nothing, so no stray comma is left before the closing brace.
    if (!extra.empty()) {
        text += ", " + extra;
    }
    return text + "}";
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

void write_mod_archive(const std::filesystem::path& archive,
                       const std::vector<std::pair<std::string, std::string>>& files) {
    std::filesystem::create_directories(archive.parent_path());
    std::vector<PythonZipEntry> entries;
    for (const auto& [name, content] : files) {
        entries.push_back({name, "deflate", bytes_of(content)});
    }
    // An empty string from write_python_zip means success; a fatal assertion here returns only
    // from this helper, not from the calling test.
    ASSERT_EQ(write_python_zip(archive, entries), "");
}

void write_mod_folder(const std::filesystem::path& folder,
                      const std::vector<std::pair<std::string, std::string>>& files) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, content] : files) {
        // Parent folders are made per file, so names such as "a/b.bin" land in subfolders.
        std::filesystem::create_directories((folder / name).parent_path());
        std::ofstream(folder / name, std::ios::binary) << content;
    }
}

void open_mods_in_order(mods::ModContext& context, const std::filesystem::path& folder,
                        const std::vector<std::string>& ids) {
    context.register_game(test_game_id);
    for (const std::string& id : ids) {
        // Each mod's folder is named by its id under `folder`.
        write_mod_folder(folder / id, {{"mod.json", manifest_text(id)}});
        std::string param;
        ASSERT_EQ(context.open_mod_from_path(folder / id, param, {}, true), mods::ModOpenError::Good) << param;
    }
}

GameEntry test_game_entry() {
    GameEntry entry;
    entry.game_id = u8"quellmar.n64.us";
    entry.mod_game_id = test_game_id;
    return entry;
}

std::vector<mods::ModLoadErrorDetails> load_test_game(mods::ModContext& context, uint8_t* rdram,
                                                      uint32_t* ram_used) {
    set_project_version(Version{1, 0, 0, ""});
    uint32_t used = 0;
    std::vector<mods::ModLoadErrorDetails> errors =
        context.load_mods(test_game_entry(), rdram, static_cast<int32_t>(0x81000000u), used);
    if (ram_used != nullptr) {
        *ram_used = used;
    }
    return errors;
}

} // namespace morvex::test
