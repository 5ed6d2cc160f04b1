#include "vesk_dl/vesk_rsp.h"

#include "vesk_dl/vesk_gbi.h"

namespace Vesk {

void RSP::setGBI(GBI* gbi) {
    noN = gbi->noN != 0;
    // operator[] adds a missing key with the value 0, as the family map expects.
    cullBothMask = gbi->constants[F3DENUM::G_CULL_BOTH];
    cullFrontMask = gbi->constants[F3DENUM::G_CULL_FRONT];
    projMask = gbi->constants[F3DENUM::G_MTX_PROJECTION];
    loadMask = gbi->constants[F3DENUM::G_MTX_LOAD];
    pushMask = gbi->constants[F3DENUM::G_MTX_PUSH];
    shadingSmoothMask = gbi->constants[F3DENUM::G_SHADING_SMOOTH];
}

} // namespace Vesk
