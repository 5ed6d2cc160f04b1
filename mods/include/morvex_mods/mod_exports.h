#pragma once
// The functions through which mod code reads its own options, version and
// paths, switches the game's save file and asks about its dependencies. They
// run on game threads in the translated-function form; those that need to know
// the calling mod are extended exports and receive its mod index from the shim
// the loader binds to the import. Arguments come in a0..a2; addresses are the
// sign-extended low 32 bits of their registers.

#include <cstdint>

#include "morvex_abi/context.h"

namespace morvex::mods {

// Registers the ten exports under their own names, in the order below; a name
// already registered keeps its first function.
void register_config_exports();

// a0: option id -> v0: an Enum's index, a Number truncated toward zero and
// saturated to s32 (NaN gives 0), else 0.
void morvex_get_config_u32(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index);
// a0: option id -> f0 (double): an Enum's index, a Number, else 0.0.
void morvex_get_config_double(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index);
// a0: option id -> v0: a new mod-heap copy of a String's value, else 0.
void morvex_get_config_string(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index);
// a0: a block from morvex_get_config_string (or any mod-heap block).
void morvex_free_config_string(uint8_t* rdram, morvex_context* ctx);
// a0, a1, a2: where major, minor and patch go (32-bit words each).
void morvex_get_mod_version(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index);
// a0: save name; the save file becomes saves/<mod id>/<name>.bin. A name that
// is not one plain path component is refused and nothing changes.
void morvex_change_save_file(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index);
// v0: new strings with absolute paths (0 when the mod heap has no room).
void morvex_get_save_file_path(uint8_t* rdram, morvex_context* ctx);
void morvex_get_mod_folder_path(uint8_t* rdram, morvex_context* ctx);
void morvex_get_mod_file_path(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index);
// a0: dependency id -> v0: 0 met, 1 not declared, 2 not loaded, 3 older than required.
void morvex_is_dependency_met(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index);

} // namespace morvex::mods
