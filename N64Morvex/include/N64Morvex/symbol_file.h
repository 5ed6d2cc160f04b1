#pragma once
// "mod_syms.bin", version 1: where a mod's sections and functions lie in its
// code image ("mod_binary.bin"), their relocations, and the mod's link-level
// declarations. Little-endian, 52-byte header beginning with "N64MSYMS".

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "N64Morvex/context.h"

namespace N64Morvex {

enum class ModSymbolsError {
    Good = 0,
    NotASymbolFile = 1,
    UnknownSymbolFileVersion = 2,
    CorruptSymbolFile = 3,
    FunctionOutOfBounds = 4,
};

// Fills `context` from a symbol file and its code image. `sections_by_vrom`
// maps a base-program section's ROM address to its section index. On any
// result but Good the context is left fresh; explanations go to standard output.
ModSymbolsError parse_mod_symbols(std::span<const uint8_t> symbols, std::span<const uint8_t> image,
                                  const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom, Context& context);

// Writes a version-1 symbol file for `context`; empty when a relocation cannot
// be expressed in the format (after a message on standard output).
std::vector<uint8_t> symbols_to_bin_v1(const Context& context);

} // namespace N64Morvex
