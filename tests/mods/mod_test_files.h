#pragma once
// Mods for tests: manifests as text, and mods written as archives by Python's
// zipfile or as loose folders.

#include <filesystem>
#include <string>
#include <vector>

#include "morvex/game_registry.h"
#include "morvex_mods/mod_context.h"
#include "morvex_test/python_zip.h"

namespace morvex::test {

inline constexpr const char* test_game_id = "quellmar";

// A complete, valid "mod.json"; `extra` is spliced in as further members
// (without a leading comma), and `game_id` names the game.
std::string manifest_text(const std::string& mod_id, const std::string& extra = "",
                          const std::string& game_id = test_game_id);

Bytes bytes_of(const std::string& text);

// An archive written by Python's zipfile (deflate for every file).
void write_mod_archive(const std::filesystem::path& archive,
                       const std::vector<std::pair<std::string, std::string>>& files);
// The same files as a loose folder.
void write_mod_folder(const std::filesystem::path& folder,
                      const std::vector<std::pair<std::string, std::string>>& files);

// Opens one loose mod per id (from `folder`) in the given order, so that mod
// index and position in the mod order both follow it.
void open_mods_in_order(mods::ModContext& context, const std::filesystem::path& folder,
                        const std::vector<std::string>& ids);

// The test game as the runtime registers it.
GameEntry test_game_entry();
// Loads the enabled mods of the test game the way a game start does, with the
// program at version 1.0.0, from 0x81000000. Mods without code need no RDRAM.
std::vector<mods::ModLoadErrorDetails> load_test_game(mods::ModContext& context, uint8_t* rdram = nullptr,
                                                      uint32_t* ram_used = nullptr);

} // namespace morvex::test
