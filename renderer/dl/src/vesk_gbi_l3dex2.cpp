#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_gbi_f3dex.h"

namespace Vesk::GBI_L3DEX2 {

void setup(GBI* gbi) {
    GBI_F3DEX2::setup(gbi);
    gbi->map[0x08] = line3D;
}

// Lines are not drawn.
void line3D(State*, DisplayList**) {}

} // namespace Vesk::GBI_L3DEX2
