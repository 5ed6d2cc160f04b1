/*
 * Identifies the microcode a game loaded and hands out the GBI slot that decodes it. A manager
 * keeps the known text and data segments sorted by size, hashes the loaded code against each one,
 * and picks an instance listed under both matches. A process-wide registry of setup functions
 * fills a slot the first time its ucode is chosen, with Unsupported meaning not yet set up; the
 * variant flags are copied on every lookup. When nothing matches, deduceGBIInformation prints what
 * it can read from the data segment.
 */
#include "vesk_dl/vesk_gbi.h"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace Vesk {

namespace {

// The built-in families from the start; changed only by tests, before they
// build a manager. Read on the Gfx Thread.
GBIBuiltins& registry() {
    // A function-local static, so the built-in table is made on first use and shared by every
    // manager.
    static GBIBuiltins r = builtinGBIFamilies();
    return r;
}

// Values per key, in F3DENUM order, for the two constant styles.
constexpr uint32_t constantValues[2][uint32_t(F3DENUM::Count)] = {
    {0, 1, 0, 2, 0, 4, 2, 0x200, 0x1000, 0x2000, 0x3000},
    {0, 4, 0, 2, 0, 1, 0, 0x200000, 0x200, 0x400, 0x600},
};

// Stores pointers into table, so the segment table must outlive the manager. The stable sort keeps
// equal sizes in table order, which fixes which match matchSegments reports last.
std::vector<const GBISegment*> sortedBySize(std::span<const GBISegment> table) {
    std::vector<const GBISegment*> sorted;
    sorted.reserve(table.size());
    for (const GBISegment& segment : table) {
        sorted.push_back(&segment);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GBISegment* a, const GBISegment* b) { return a->size < b->size; });
    return sorted;
}

// A word or halfword at an N64 offset of a record in RDRAM's word order.
uint32_t n64Word(const uint8_t* base, uint32_t offset) {
    // memcpy reads an unaligned word without byte swapping, giving the value exactly as stored.
    uint32_t v;
    std::memcpy(&v, base + offset, sizeof(v));
    return v;
}

uint16_t n64Half(const uint8_t* base, uint32_t offset) {
    uint16_t v;
    // offset ^ 2 picks the other halfword of the same word; for example, 0x414 reads the bytes at
    // 0x416 and 0x417.
    std::memcpy(&v, base + (offset ^ 2), sizeof(v));
    return v;
}

} // namespace

void registerGBIFamilySetup(GBIUCode ucode, GBISetupFunction setup) {
    // Ucodes out of range are ignored.
    if (uint32_t(ucode) < uint32_t(GBIUCode::Count)) {
        registry().families[uint32_t(ucode)] = setup;
    }
}

void registerGBIRDPSetup(GBIRDPSetupFunction setup) { registry().rdp = setup; }

void registerGBIExtended(GBIFunction extendedOp) { registry().extendedOp = extendedOp; }

// Restores the built-in table, dropping any earlier registrations.
void registerBuiltinGBIFamilies() { registry() = builtinGBIFamilies(); }

void GBI::clear() {
    // Unsupported marks the slot as not set up, which getGBIForRDP and getGBIForUCode test before
    // running setup.
    ucode = GBIUCode::Unsupported;
    reset = nullptr;
    resetFromLoad = nullptr;
    std::fill(std::begin(map), std::end(map), nullptr);
    constants.clear();
    lxVariant = noN = rejVariant = hVariant = pointLighting = 0;
}

void GBI::setConstants(GBIConstantStyle style) {
    // Any style other than F3D takes the second row; values are stored under each F3DENUM key in
    // row order.
    const uint32_t* values = constantValues[style == GBIConstantStyle::F3D ? 0 : 1];
    constants.clear();
    for (uint32_t key = 0; key < uint32_t(F3DENUM::Count); key++) {
        constants[F3DENUM(key)] = values[key];
    }
}

GBIManager::GBIManager() : GBIManager(builtinTextSegments(), builtinDataSegments()) {}

GBIManager::GBIManager(std::span<const GBISegment> textSegments, std::span<const GBISegment> dataSegments)
    : textSorted(sortedBySize(textSegments)), dataSorted(sortedBySize(dataSegments)) {
    // Every slot starts cleared, so the first lookup for each ucode runs its setup.
    for (GBI& gbi : gbis) {
        gbi.clear();
    }
}

GBI* GBIManager::getGBIForRDP() {
    // The RDP slot is set up only once; its setup gets false here and true when it is called for a
    // microcode slot.
    GBI& rdp = slot(GBIUCode::RDP);
    if (rdp.ucode == GBIUCode::Unsupported) {
        rdp.ucode = GBIUCode::RDP;
        if (registry().rdp != nullptr) {
            registry().rdp(&rdp, false);
        }
    }
    return &rdp;
}

// Hashes a growing prefix of start only once: because sizes ascend, each entry feeds only the
// bytes past the previous size. With sizes 0x800 and 0x1000, the first digest covers 0x800 bytes
// and the second adds 0x800 more. Returns the index into sorted of the last entry whose hash
// equals its prefix digest, or -1. The caller must keep the largest size readable from start.
int32_t GBIManager::matchSegments(const std::vector<const GBISegment*>& sorted, const uint8_t* start) {
    XXH3_state_t stream;
    XXH3_64bits_reset(&stream);
    uint32_t consumed = 0;
    // Starts as the digest of no bytes, so a zero-size entry compares against it.
    uint64_t digest = XXH3_64bits_digest(&stream);
    int32_t match = -1;
    for (size_t i = 0; i < sorted.size(); i++) {
        const GBISegment& segment = *sorted[i];
        if (segment.size > consumed) {
            XXH3_64bits_update(&stream, start + consumed, segment.size - consumed);
            consumed = segment.size;
            digest = XXH3_64bits_digest(&stream);
        }
        if (digest == segment.hash) {
            match = int32_t(i);
        }
        // A placeholder entry asks for the digest so that it can be filled in.
        if (segment.hash == UINT64_MAX) {
            std::printf("HASH: 0x%016llXULL SIZE: 0x%X\n", (unsigned long long)digest, consumed);
        }
    }
    return match;
}

GBI* GBIManager::getGBIForUCode(const uint8_t* rdram, uint32_t textAddress, uint32_t dataAddress) {
    const int32_t textIndex = matchSegments(textSorted, rdram + textAddress);
    const int32_t dataIndex = matchSegments(dataSorted, rdram + dataAddress);
    // Both segments must match; otherwise the data segment is scanned for a name and null is
    // returned.
    if (textIndex < 0 || dataIndex < 0) {
        std::fprintf(stderr,
                     "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n");
        deduceGBIInformation(rdram, textAddress, dataAddress);
        return nullptr;
    }

    const std::vector<const GBIInstance*>& dataInstances = dataSorted[dataIndex]->instances;
    const GBIInstance* shared = nullptr;
    // When several instances appear under both segments, the last one in text order wins.
    for (const GBIInstance* instance : textSorted[textIndex]->instances) {
        if (std::find(dataInstances.begin(), dataInstances.end(), instance) != dataInstances.end()) {
            shared = instance;
        }
    }
    if (shared == nullptr) {
        std::fprintf(stderr, "Unable to find a GBI that is shared between the text and data segment. Is the GBI "
                             "database configured incorrectly?\n");
        return nullptr;
    }

    GBI& gbi = slot(shared->ucode);
    // Setup runs only the first time this ucode is chosen: the RDP setup first, then the family's
    // own.
    if (gbi.ucode == GBIUCode::Unsupported) {
        gbi.ucode = shared->ucode;
        if (registry().rdp != nullptr) {
            registry().rdp(&gbi, true);
        }
        if (registry().families[uint32_t(shared->ucode)] != nullptr) {
            registry().families[uint32_t(shared->ucode)](&gbi);
        }
    }
    // Several instances share one slot per ucode and differ in these flags, so the flags are
    // copied on every lookup.
    gbi.lxVariant = shared->lxVariant;
    gbi.noN = shared->noN;
    gbi.rejVariant = shared->rejVariant;
    gbi.hVariant = shared->hVariant;
    gbi.pointLighting = shared->pointLighting;
    return &gbi;
}

void GBIManager::deduceGBIInformation(const uint8_t* rdram, uint32_t, uint32_t dataAddress) const {
    // Scans a fixed 2048 bytes, the same amount bytesRead reports as its minimum.
    constexpr uint32_t scanBytes = 2048;
    const uint8_t* data = rdram + dataAddress;
    char bytes[scanBytes];
    for (uint32_t k = 0; k < scanBytes; k++) {
        // Index ^ 3 reverses the bytes within each 4-byte word, so byte 0 of the copy comes from
        // byte 3 in RDRAM and the text reads in order.
        bytes[k] = char(rdram[(dataAddress + k) ^ 3]);
    }
    uint32_t start = scanBytes;
    for (uint32_t j = 0; j + 3 <= scanBytes; j++) {
        if (bytes[j] == 'R' && bytes[j + 1] == 'S' && bytes[j + 2] == 'P') {
            start = j;
            break;
        }
    }
    if (start == scanBytes) {
        return;
    }
    uint32_t end = start;
    // The name runs to the first byte of 0x0A or less, or to the end of the scan.
    while (end < scanBytes && uint8_t(bytes[end]) > 0x0A) {
        end++;
    }
    const std::string_view name(bytes + start, end - start);
    std::fprintf(stderr, "Detected name in data: %.*s\n", int(name.size()), name.data());
    // Sizes are printed only for names that contain 2. and the matching family; any other name
    // prints on its own.
    const bool version2 = name.find("2.") != std::string_view::npos;
    if (version2 && name.find("F3DEX") != std::string_view::npos) {
        std::fprintf(stderr, "Detected text size is 0x%X\n", n64Word(data, 0x410) + n64Half(data, 0x414) + 1);
        std::fprintf(stderr, "Estimated data size is 0x%X\n", uint32_t(n64Half(data, 0x380)));
    }
    if (version2 && name.find("S2DEX") != std::string_view::npos) {
        std::fprintf(stderr, "Detected text size is 0x%X\n", n64Word(data, 0x31C) + n64Half(data, 0x320) + 1);
    }
}

// Reads the registry on each call, so a later registerGBIExtended takes effect.
GBIFunction GBIManager::getExtendedFunction() const { return registry().extendedOp; }

uint32_t GBIManager::bytesRead() const {
    // The diagnostic of an unrecognised microcode reads 2048 bytes of data.
    uint32_t bytes = 2048;
    for (const auto* sorted : {&textSorted, &dataSorted}) {
        // back() is the largest segment, since the lists are sorted by size.
        if (!sorted->empty()) bytes = std::max(bytes, sorted->back()->size);
    }
    return bytes;
}

} // namespace Vesk
