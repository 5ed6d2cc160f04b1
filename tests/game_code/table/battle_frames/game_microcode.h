#pragma once
// The renderer's microcode database for the synthetic cartridge: its made-up
// text and data of the game's standard microcode, recognised as F3D.

#include <span>

#include "vesk_dl/vesk_gbi.h"

namespace quellmar::test {

std::span<const Vesk::GBISegment> cartridge_microcode_text();
std::span<const Vesk::GBISegment> cartridge_microcode_data();

} // namespace quellmar::test
