#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_gbi_f3d.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk::GBI_F3DGOLDEN {

void setup(GBI* gbi) {
    GBI_F3D::setup(gbi);
    gbi->map[0xB1] = triX;
    // A second move-word command; this family has no matrix pop.
    gbi->map[0xBD] = GBI_F3D::moveWord;
}

void triX(State* state, DisplayList** dl) {
    uint32_t x = (*dl)->w1;
    uint32_t y = (*dl)->w0;
    if (x == 0) {
        return;
    }
    // Triangle k takes two indices from byte k of w1 and the third from nibble
    // k of w0, up to the highest non-zero byte of w1.
    while (true) {
        state->rsp->drawIndexedTri(x & 0xF, (x >> 4) & 0xF, y & 0xF);
        if (x <= 0xFF) {
            break;
        }
        x >>= 8;
        y >>= 4;
    }
}

} // namespace Vesk::GBI_F3DGOLDEN
