#include "game_microcode.h"

#include <xxhash.h>

#include <vector>

#include "game_test/frame_data.h"

namespace quellmar::test {
namespace {

const Vesk::GBIInstance standard_instance{"Synthetic cartridge F3D", Vesk::GBIUCode::F3D, 0, 0, 0, 0, 0};

// The renderer hashes RDRAM as it lies in memory: big-endian words in the
// host's order, so the byte at N64 offset i sits at i ^ 3.
Vesk::GBISegment segment(uint32_t address) {
    const std::vector<uint8_t> bytes = made_up_microcode(address);
    std::vector<uint8_t> in_memory(bytes.size());
    for (size_t i = 0; i < bytes.size(); i++) in_memory[i ^ 3] = bytes[i];
    return {microcode_bytes, XXH3_64bits(in_memory.data(), in_memory.size()), {&standard_instance}};
}

} // namespace

std::span<const Vesk::GBISegment> cartridge_microcode_text() {
    static const std::vector<Vesk::GBISegment> table = {segment(standard_microcode_text)};
    return table;
}

std::span<const Vesk::GBISegment> cartridge_microcode_data() {
    static const std::vector<Vesk::GBISegment> table = {segment(standard_microcode_data)};
    return table;
}

} // namespace quellmar::test
