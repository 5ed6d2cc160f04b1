#pragma once
// What loading mods at game start reports and keeps: the errors of a load, the
// key of a hook slot, and the bytes a jump over a game function replaced.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "morvex_abi/function_patch.h"
#include "morvex_mods/mod_errors.h"

namespace morvex::mods {

struct ModLoadErrorDetails {
    std::string mod_id; // empty for failures that belong to no mod (rebuilding hooked functions)
    ModLoadError error = ModLoadError::Good;
    std::string error_param;
    bool operator==(const ModLoadErrorDetails&) const = default;
};

// One hook point. Slots are numbered in order of first appearance at load time;
// an entry hook and a return hook of one function are two points.
struct HookDefinition {
    uint32_t section_rom = 0; // ROM address of the game code section holding the function
    uint32_t function_vram = 0;
    bool at_return = false;
    bool operator==(const HookDefinition&) const = default;
};

struct HookDefinitionHash {
    size_t operator()(const HookDefinition& definition) const {
        return std::hash<uint64_t>()(uint64_t(definition.section_rom) << 32 | definition.function_vram) ^
               size_t(definition.at_return);
    }
};

// A game function's entry as it was before a jump was written over it.
struct PatchData {
    std::array<uint8_t, function_patch_size> original_bytes{};
    std::string mod_id; // the replacing mod; empty for a rebuilt hooked function
};

// The text of a failed code step: the code error's text, then ":" and the
// step's own detail when it has one.
std::string code_load_error_param(CodeModLoadError error, const std::string& detail);

} // namespace morvex::mods
