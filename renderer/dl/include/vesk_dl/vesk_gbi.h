#pragma once
// Microcode recognition: the family record with its 256-entry handler map, the
// database record and digest-table types, and the manager that owns one record
// per family and recognises a task's microcode by hashing its text and data.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "vesk_dl/vesk_display_list.h"

namespace Vesk {

enum class GBIUCode : uint32_t {
    Unsupported = 0,
    RDP = 1,
    F3D = 2,
    F3DGOLDEN = 3,
    F3DPD = 4,
    F3DWAVE = 5,
    F3DEX = 6,
    F3DEX2 = 7,
    F3DZEX2 = 8,
    S2DEX = 9,
    S2DEX2 = 10,
    L3DEX2 = 11,
    Count = 12,
};

enum class F3DENUM : uint32_t {
    G_MTX_MODELVIEW = 0,
    G_MTX_PROJECTION = 1,
    G_MTX_MUL = 2,
    G_MTX_LOAD = 3,
    G_MTX_NOPUSH = 4,
    G_MTX_PUSH = 5,
    G_TEXTURE_ENABLE = 6,
    G_SHADING_SMOOTH = 7,
    G_CULL_FRONT = 8,
    G_CULL_BACK = 9,
    G_CULL_BOTH = 10,
    Count = 11,
};

// The two sets of GBI constant values a family can use.
enum class GBIConstantStyle {
    F3D,    // F3D, F3DGOLDEN, F3DPD, F3DWAVE, F3DEX, S2DEX
    F3DEX2, // F3DEX2, F3DZEX2, L3DEX2, S2DEX2
};

using GBIResetFunction = void (*)(State* state);

struct GBI {
    GBIUCode ucode = GBIUCode::Unsupported;
    GBIResetFunction reset = nullptr;
    GBIResetFunction resetFromLoad = nullptr;
    GBIFunction map[256] = {};
    std::unordered_map<F3DENUM, uint32_t> constants;
    // Copied from the recognised database record at every recognition.
    uint8_t lxVariant = 0;
    uint8_t noN = 0;
    uint8_t rejVariant = 0;
    uint8_t hVariant = 0;
    uint8_t pointLighting = 0;

    void clear();
    // Replaces the whole constants map with the eleven values of the style.
    void setConstants(GBIConstantStyle style);
};

struct GBIInstance {
    const char* name;
    GBIUCode ucode;
    uint8_t lxVariant;
    uint8_t noN;
    uint8_t rejVariant;
    uint8_t hVariant;
    uint8_t pointLighting;
};

struct GBISegment {
    uint32_t size;
    uint64_t hash;
    std::vector<const GBIInstance*> instances;
};

// The built-in database of known microcode versions.
std::span<const GBISegment> builtinTextSegments();
std::span<const GBISegment> builtinDataSegments();
std::span<const GBIInstance* const> builtinInstances();

// Setups of the command families. The families built into the renderer are
// registered from the start; tests put their own in place and restore them.
// A family whose setup is not registered is still recognised; its slot then
// carries only what was registered (possibly nothing).
using GBISetupFunction = void (*)(GBI* gbi);
// Fills a slot with the RDP command handlers: at their full command bytes when
// `hle` is true, at the 6-bit raw opcodes otherwise.
using GBIRDPSetupFunction = void (*)(GBI* gbi, bool hle);
void registerGBIFamilySetup(GBIUCode ucode, GBISetupFunction setup);
void registerGBIRDPSetup(GBIRDPSetupFunction setup);
// The extended command set's dispatcher.
void registerGBIExtended(GBIFunction extendedOp);

// vesk_gbi_families.cpp
struct GBIBuiltins {
    // By family id; empty for Unsupported and RDP.
    GBISetupFunction families[uint32_t(GBIUCode::Count)] = {};
    GBIRDPSetupFunction rdp = nullptr;
    GBIFunction extendedOp = nullptr;
};
const GBIBuiltins& builtinGBIFamilies();
// Registers the built-in families again.
void registerBuiltinGBIFamilies();

class GBIManager {
public:
    // Recognises against the built-in database.
    GBIManager();
    // Recognises against the given tables (which must outlive the manager).
    GBIManager(std::span<const GBISegment> textSegments, std::span<const GBISegment> dataSegments);
    GBIManager(const GBIManager&) = delete;
    GBIManager& operator=(const GBIManager&) = delete;

    GBI* getGBIForRDP();
    // Addresses are 8-byte aligned 24-bit RDRAM offsets. Null when nothing matched.
    GBI* getGBIForUCode(const uint8_t* rdram, uint32_t textAddress, uint32_t dataAddress);
    void deduceGBIInformation(const uint8_t* rdram, uint32_t textAddress, uint32_t dataAddress) const;
    GBIFunction getExtendedFunction() const;
    // The most bytes recognition reads from a segment's start.
    uint32_t bytesRead() const;
    GBI& slot(GBIUCode ucode) { return gbis[uint32_t(ucode)]; }

private:
    // Index of the last entry (in ascending size order) whose prefix digest
    // matches, or -1; one streaming hash over the longest size.
    static int32_t matchSegments(const std::vector<const GBISegment*>& sorted, const uint8_t* start);

    GBI gbis[uint32_t(GBIUCode::Count)];
    std::vector<const GBISegment*> textSorted;
    std::vector<const GBISegment*> dataSorted;
};

} // namespace Vesk
