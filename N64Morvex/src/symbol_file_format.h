#pragma once
// Layout constants of the version-1 mod symbol file, shared by its reader and
// its writer.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace N64Morvex::symbol_file {

inline constexpr std::string_view magic = "N64MSYMS";
inline constexpr uint32_t version = 1;
inline constexpr size_t header_size = 52;
inline constexpr size_t section_header_size = 28;
inline constexpr size_t function_entry_size = 8;
inline constexpr size_t reloc_entry_size = 16;
inline constexpr size_t dependency_entry_size = 12;
inline constexpr size_t import_entry_size = 12;
inline constexpr size_t dependency_event_entry_size = 12;
inline constexpr size_t replacement_entry_size = 16;
inline constexpr size_t export_entry_size = 12;
inline constexpr size_t callback_entry_size = 8;
inline constexpr size_t event_entry_size = 8;
inline constexpr size_t hook_entry_size = 16;

// Section flags.
inline constexpr uint32_t flag_fixed_address = 1u << 0;
inline constexpr uint32_t flag_globally_loaded = 1u << 1;

// target_section_vrom values of relocation entries.
inline constexpr uint32_t import_target = 0xFFFFFFFEu;
inline constexpr uint32_t event_target = 0xFFFFFFFDu;
inline constexpr uint32_t local_section_bit = 0x80000000u;

} // namespace N64Morvex::symbol_file
