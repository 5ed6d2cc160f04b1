#include "vesk_dl/vesk_rdp.h"

#include "vesk_dl/vesk_interpreter.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk {

RDP::RDP(State* state) : state(state) {
    for (uint32_t c = 0; c < 256; c++) {
        uint8_t length = 1;
        if ((c & 0xF8) == 0x08) {
            // Triangles: 4 words of edges, plus shade, texture and depth coefficients.
            length = 4 + ((c & 4) ? 8 : 0) + ((c & 2) ? 8 : 0) + ((c & 1) ? 2 : 0);
        } else if ((c & 0xFE) == 0x24) {
            length = 2;
        }
        commandLengths[c] = length;
    }
}

void RDP::setGBI() { gbi = state->external.interpreter->gbiManager.getGBIForRDP(); }

void RDP::resetPartialCommand() {
    partialCommandSize = 0;
    partialCommandMissing = 0;
}

} // namespace Vesk
