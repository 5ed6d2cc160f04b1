/*
 * Exposes configuration, version, save file and path queries to mod code as guest-callable
 * exports. Arguments come from the guest registers, with r4 holding a string or pointer and r5 and
 * r6 holding further pointers. Strings are read from and written to guest memory, and results go
 * back in r2 or f0. Exports registered as extended receive the calling mod's index as an extra
 * argument, which each one turns into that mod's config, id, version or path.
 */
#include "morvex_mods/mod_exports.h"

#include <cmath>
#include <limits>

#include "guest_strings.h"
#include "morvex/base_exports.h"
#include "morvex/heap.h"
#include "morvex/save_memory.h"
#include "morvex_abi/guest_memory.h"
#include "morvex_abi/o32.h"
#include "morvex_mods/mod_system.h"

namespace morvex::mods {
namespace {

// r4 holds the guest address of the option's key string.
ConfigValue option_of(uint8_t* rdram, const morvex_context* ctx, uint64_t mod_index) {
    return get_mod_config_value(static_cast<size_t>(mod_index), read_guest_string(rdram, ctx->r4));
}

int32_t saturate_to_s32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

// Absolute, resolved against the current folder; the text is the path's bytes,
// which are UTF-8 on this platform.
uint64_t new_path_string(uint8_t* rdram, const std::filesystem::path& path) {
    // If making the path absolute fails, the error is set and the path is returned as given.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return new_guest_string(rdram, (error ? path : absolute).string());
}

// Only the low 32 bits of the register form the guest address. Nothing is written unless all four
// bytes are committed.
void write_word_if_committed(uint8_t* rdram, uint64_t register_value, uint32_t value) {
    const uint32_t address = static_cast<uint32_t>(register_value);
    if (guest_range_committed(address, sizeof(uint32_t))) {
        write_u32(rdram, address, value);
    }
}

} // namespace

// The extended exports are exactly the ones taking a mod index; the others take only rdram and the
// context.
void register_config_exports() {
    using overlays::register_base_export;
    using overlays::register_ext_base_export;
    register_ext_base_export("morvex_get_config_u32", morvex_get_config_u32);
    register_ext_base_export("morvex_get_config_double", morvex_get_config_double);
    register_ext_base_export("morvex_get_config_string", morvex_get_config_string);
    register_base_export("morvex_free_config_string", morvex_free_config_string);
    register_ext_base_export("morvex_get_mod_version", morvex_get_mod_version);
    register_ext_base_export("morvex_change_save_file", morvex_change_save_file);
    register_base_export("morvex_get_save_file_path", morvex_get_save_file_path);
    register_base_export("morvex_get_mod_folder_path", morvex_get_mod_folder_path);
    register_ext_base_export("morvex_get_mod_file_path", morvex_get_mod_file_path);
    register_ext_base_export("morvex_is_dependency_met", morvex_is_dependency_met);
}

// A choice option returns its value as is. A number is saturated to int32 and then reinterpreted,
// so -1.0 returns 0xFFFFFFFF. Strings and unknown options return 0.
void morvex_get_config_u32(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index) {
    ConfigValue value = option_of(rdram, ctx, mod_index);
    uint32_t result = 0;
    if (const uint32_t* choice = std::get_if<uint32_t>(&value)) {
        result = *choice;
    } else if (const double* number = std::get_if<double>(&value)) {
        result = static_cast<uint32_t>(saturate_to_s32(*number));
    }
    return_u32(ctx, result);
}

// Choices are converted to double, and strings or unknown options give 0.0.
void morvex_get_config_double(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index) {
    ConfigValue value = option_of(rdram, ctx, mod_index);
    double result = 0.0;
    if (const uint32_t* choice = std::get_if<uint32_t>(&value)) {
        result = static_cast<double>(*choice);
    } else if (const double* number = std::get_if<double>(&value)) {
        result = *number;
    }
    ctx->f0.d = result;
}

// r2 is 0 when the option is not a string. Otherwise it holds a newly allocated guest string,
// which the mod releases with morvex_free_config_string.
void morvex_get_config_string(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index) {
    ConfigValue value = option_of(rdram, ctx, mod_index);
    const std::string* text = std::get_if<std::string>(&value);
    ctx->r2 = text == nullptr ? 0 : new_guest_string(rdram, *text);
}

// The heap's own export checks the address before it frees anything.
void morvex_free_config_string(uint8_t* rdram, morvex_context* ctx) { morvex_free(rdram, ctx); }

// An unknown mod writes zeros, and each pointer to uncommitted memory is skipped on its own.
void morvex_get_mod_version(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index) {
    Version version = get_mod_version(static_cast<size_t>(mod_index));
    write_word_if_committed(rdram, ctx->r4, static_cast<uint32_t>(version.major));
    write_word_if_committed(rdram, ctx->r5, static_cast<uint32_t>(version.minor));
    write_word_if_committed(rdram, ctx->r6, static_cast<uint32_t>(version.patch));
}

void morvex_change_save_file(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index) {
    const std::string name = read_guest_string(rdram, ctx->r4);
    const std::string mod_id = get_mod_id(static_cast<size_t>(mod_index));
    if (mod_id.empty()) {
        return; // no such mod: its folder, and so the save, would be the game's own
    }
    // The runtime refuses names that are not one plain component (separators,
    // ".", "..", empty), so a mod cannot move the save outside its own folder.
    tessavarine::change_save_file(std::u8string(mod_id.begin(), mod_id.end()), std::u8string(name.begin(), name.end()));
}

void morvex_get_save_file_path(uint8_t* rdram, morvex_context* ctx) {
    ctx->r2 = new_path_string(rdram, tessavarine::get_save_file_path());
}

void morvex_get_mod_folder_path(uint8_t* rdram, morvex_context* ctx) {
    ctx->r2 = new_path_string(rdram, get_mods_directory());
}

void morvex_get_mod_file_path(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index) {
    ctx->r2 = new_path_string(rdram, get_mod_path(static_cast<size_t>(mod_index)));
}

// Returns the 0 to 3 code of is_dependency_met as a signed 32-bit value.
void morvex_is_dependency_met(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index) {
    const int result = is_dependency_met(static_cast<size_t>(mod_index), read_guest_string(rdram, ctx->r4));
    return_s32(ctx, result);
}

} // namespace morvex::mods
