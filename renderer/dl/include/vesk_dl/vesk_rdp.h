#pragma once
// The emulated raster unit, as far as the raw RDP stream walk reaches it: the
// RDP-only command family, the table of raw command lengths and the buffer for
// a raw command split across two submissions. Images, tiles, colours, scissor
// and TMEM are added with the code that drives them.

#include <cstdint>

namespace Vesk {

struct GBI;
class State;

class RDP {
public:
    // Longer than the longest raw command (a triangle of 22 words).
    static constexpr uint32_t PartialCommandBytes = 256;

    explicit RDP(State* state);

    // Binds the interpreter's RDP-only family for raw streams.
    void setGBI();
    // Forgets a partly received raw command.
    void resetPartialCommand();

    State* state;
    GBI* gbi = nullptr;
    // Length in 64-bit words of each raw command, by opcode.
    uint8_t commandLengths[256];
    uint32_t partialCommandSize = 0;
    uint32_t partialCommandMissing = 0;
    alignas(8) uint8_t partialCommand[PartialCommandBytes] = {};
};

} // namespace Vesk
