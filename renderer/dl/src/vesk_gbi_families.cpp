/*
 * Builds a single table on the first call: it maps each microcode enum to its family setup and
 * also holds the RDP setup and the extended-op handler. C++ initialises the function-local static
 * once, even if several threads make the first call together. Every caller then gets a const
 * reference to that same table. Families missing from the table keep the table's default value.
 */
#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_gbi_extended.h"
#include "vesk_dl/vesk_gbi_f3d.h"
#include "vesk_dl/vesk_gbi_f3dex.h"
#include "vesk_dl/vesk_gbi_rdp.h"
#include "vesk_dl/vesk_gbi_s2dex.h"

namespace Vesk {

const GBIBuiltins& builtinGBIFamilies() {
    static const GBIBuiltins builtins = [] {
        GBIBuiltins b;
        b.families[uint32_t(GBIUCode::F3D)] = GBI_F3D::setup;
        b.families[uint32_t(GBIUCode::F3DGOLDEN)] = GBI_F3DGOLDEN::setup;
        b.families[uint32_t(GBIUCode::F3DPD)] = GBI_F3DPD::setup;
        b.families[uint32_t(GBIUCode::F3DWAVE)] = GBI_F3DWAVE::setup;
        b.families[uint32_t(GBIUCode::F3DEX)] = GBI_F3DEX::setup;
        b.families[uint32_t(GBIUCode::F3DEX2)] = GBI_F3DEX2::setup;
        b.families[uint32_t(GBIUCode::F3DZEX2)] = GBI_F3DZEX2::setup;
        b.families[uint32_t(GBIUCode::S2DEX)] = GBI_S2DEX::setup;
        b.families[uint32_t(GBIUCode::S2DEX2)] = GBI_S2DEX2::setup;
        b.families[uint32_t(GBIUCode::L3DEX2)] = GBI_L3DEX2::setup;
        b.rdp = GBI_RDP::setup;
        b.extendedOp = GBI_EXTENDED::extendedOp;
        return b;
    }();
    return builtins;
}

} // namespace Vesk
