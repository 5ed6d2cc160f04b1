/*
 * Turns the three mod error enums into messages by using each value as an index into a fixed text
 * table. The position of each entry is its enum's integral value, so inserting an entry shifts
 * every later message. A value past the end of its table gives a prefix followed by the number
 * instead of a text.
 */
#include "morvex_mods/mod_errors.h"

#include <array>

namespace morvex::mods {
namespace {

// Entry 0 of each table is the success value.
constexpr std::array<const char*, 18> open_error_texts = {
    "Good",
    "Mod does not exist",
    "Mod is not a file or folder",
    "Error reading mod file(s)",
    "Mod is an invalid zip file",
    "Mod is missing a mod.json",
    "Failed to parse mod's mod.json",
    "Mod's mod.json has an invalid schema",
    "Incorrect type for field in mod.json",
    "Missing required field in config schema in mod.json",
    "Incorrect type for field in config schema in mod.json",
    "Invalid default for option in config schema in mod.json",
    "Invalid version string in mod.json",
    "Invalid minimum morvex version string in mod.json",
    "Invalid dependency string in mod.json",
    "Missing required field in mod.json",
    "Duplicate mod found",
    "Mod is for a different game",
};

constexpr std::array<const char*, 8> load_error_texts = {
    "Good",
    "Invalid game",
    "Mod requires a newer version of this project",
    "Missing dependency",
    "Wrong dependency version",
    "Failed to load mod code",
    "ROM patch mod conflict",
    "Invalid ROM patch",
};

constexpr std::array<const char*, 24> code_load_error_texts = {
    "Good",
    "Code mod loading internal error",
    "Mod has a symbol file but no binary file",
    "Mod has a binary file but no symbol file",
    "Failed to parse mod symbol file",
    "Dependency is present in mod symbols but not in the manifest",
    "Failed to load offline mod library",
    "Failed to load mod library",
    "Failed to find native export",
    "Failed to recompile mod",
    "Reference symbol does not exist",
    "Imported function not found",
    "Event for callback not found",
    "Function to be replaced does not exist",
    "Function hooks are currently unavailable in this project",
    "Function to be hooked does not exist",
    "Function is not hookable",
    "Failed to find replacement function",
    "Attempted to replace a function that's been patched by the base morvex",
    "Conflicts with other mod",
    "Duplicate exports in mod",
    "Offline recompiled mod has a function hooked by another mod",
    "Mod DLL does not specify an API version",
    "Mod DLL has an unsupported API version",
};

// Returns the table entry, or the prefix with the value appended, so load error 9 gives "Unknown
// mod loading error 9". The opening prefix ends with a colon and a space, while the other two end
// with a space only.
template <size_t N>
std::string text_of(const std::array<const char*, N>& texts, uint32_t value, const char* unknown_prefix) {
    if (value < texts.size()) {
        return texts[value];
    }
    return unknown_prefix + std::to_string(value);
}

} // namespace

std::string error_to_string(ModOpenError error) {
    return text_of(open_error_texts, static_cast<uint32_t>(error), "Unknown mod opening error: ");
}

std::string error_to_string(ModLoadError error) {
    return text_of(load_error_texts, static_cast<uint32_t>(error), "Unknown mod loading error ");
}

// The loader never produces a value past the table; one would still be named.
std::string error_to_string(CodeModLoadError error) {
    return text_of(code_load_error_texts, static_cast<uint32_t>(error), "Unknown code mod loading error ");
}

} // namespace morvex::mods
