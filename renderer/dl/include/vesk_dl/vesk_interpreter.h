#pragma once
// Walks the game's display lists command by command and hands each command to
// the handler the current microcode family assigns to its command byte; also
// walks raw RDP command streams, completing commands split across calls.

#include <cstdint>
#include <span>

#include "vesk_dl/vesk_display_list.h"
#include "vesk_dl/vesk_gbi.h"

namespace Vesk {

class State;

// Runs on the Gfx Thread only; no field is shared with another thread.
class Interpreter {
public:
    // A frame's lists hold tens of thousands of commands; a walk this long has
    // lost its end-of-list and is stopped.
    static constexpr uint32_t MaxCommandsPerTask = 1u << 22;

    Interpreter();
    // Recognises microcode against the given database tables instead of the
    // built-in one.
    Interpreter(std::span<const GBISegment> textSegments, std::span<const GBISegment> dataSegments);
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    void setup(State* state);
    // Selects the family of the microcode at these RDRAM addresses and runs its
    // reset: `reset` when a task begins (resetOnly), `resetFromLoad` when a list
    // loads the microcode itself.
    void loadUCodeGBI(uint32_t textAddress, uint32_t dataAddress, bool resetOnly);
    void processDisplayLists(uint32_t dlAddress, DisplayList* dlStart);
    // Raw RDP commands in [dlStart, dlEnd); a null end interprets nothing.
    void processRDPLists(uint32_t dlAddress, DisplayList* dlStart, DisplayList* dlEnd);

    State* state = nullptr;
    GBIManager gbiManager;
    GBI* currentGBI = nullptr;
    uint8_t extendedOpCode = 0;
    GBIFunction extendedFunction = nullptr;
    uint32_t lastTextAddress = 0;
    uint32_t lastDataAddress = 0;

private:
    void beginList(uint32_t dlAddress);
};

} // namespace Vesk
