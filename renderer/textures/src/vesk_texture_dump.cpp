// Texture dump files: TMEM, the decoded tile as PNG, the RDRAM bytes the
// texture and its palette were loaded from with their load operations, and
// the tile. Every RDRAM read stays inside RDRAM: a recorded load whose extent
// does not fit (a last row before the first) writes no RDRAM file.
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iomanip>

#include "vesk_dl/vesk_state.h"
#include "vesk_textures/vesk_rdp_tmem.h"
#include "vesk_textures/vesk_texture_manager.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace Vesk {

namespace {

namespace fs = std::filesystem;

// TMEM is counted in 8-byte words; indexes into the load records are taken modulo this count.
constexpr uint32_t TMEMWords = TMEMBytes / 8;
// The palette of an 8-bit tile starts at TMEM word 256; 4-bit palettes are
// 16 words each from there.
constexpr uint32_t PaletteWord = 256;
constexpr uint32_t PaletteBankWords = 16;

// RDRAM bytes [start, start + size) of a recorded load.
struct Source {
    uint32_t start = 0;
    uint32_t size = 0;
};

// A file that cannot be opened is skipped without a report.
void writeRaw(const fs::path& path, const void* bytes, size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file.is_open()) {
        file.write(static_cast<const char*>(bytes), std::streamsize(size));
    }
}

void writeJSON(const fs::path& path, const nlohmann::json& j) {
    std::ofstream file(path, std::ios::trunc);
    if (file.is_open()) {
        file << std::setw(4) << j << "\n";
    }
}

// When the extent does not fit RDRAM, no file is created at all.
void writeRDRAM(const fs::path& path, const RDRAMView& rdram, const Source& source) {
    if (rdram.contains(source.start, source.size)) {
        writeRaw(path, rdram.base + source.start, source.size);
    }
}

// All arithmetic in 32 bits, as the RDP's own addresses.
Source textureSource(const LoadOperation& op, const LoadTile& loadTile, uint16_t width, uint16_t height) {
    const LoadTexture& tex = op.texture;
    const LoadTile& lt = op.tile;
    // Bytes per row are width shifted by siz and halved: width 320 at siz 2 gives 640, and at siz
    // 0 gives 160.
    const uint32_t rowBytes = (uint32_t(tex.width) << tex.siz) >> 1;
    // uls drops its two fractional bits before use: uls 32 is column 8, which at siz 2 is 16 bytes
    // in.
    const uint32_t first = tex.address + (((uint32_t(lt.uls) >> 2) << tex.siz) >> 1);
    Source source;
    uint32_t length = 0;
    uint32_t span = rowBytes;
    switch (op.type) {
    case LoadOperation::Type::Tile:
        // A Tile load covers rows ult to lrt inclusive: ult 0 and lrt 28 give rows 0 to 7, so 8
        // times rowBytes.
        source.start = first + rowBytes * (uint32_t(lt.ult) >> 2);
        length = rowBytes * ((uint32_t(lt.lrt) >> 2) - (uint32_t(lt.ult) >> 2) + 1);
        break;
    case LoadOperation::Type::Block:
        // Block coordinates are used without the fractional shift; at siz 2, lrs 2047 and uls 0
        // give 511 words, so 511 × 8 + 8 = 4096 bytes.
        source.start = tex.address + ((uint32_t(lt.uls) << tex.siz) >> 1) + rowBytes * lt.ult;
        length = ((uint32_t(lt.lrs) - lt.uls) >> (4 - lt.siz)) * 8 + 8;
        span = std::max(rowBytes, uint32_t(loadTile.line) * 8);
        break;
    // A TLUT load sets only the start; its size comes from span times height below.
    case LoadOperation::Type::TLUT: source.start = tex.address; break;
    }
    const uint32_t tileRow = (uint32_t(width) << loadTile.siz) >> 1;
    // The extent covers both the loaded length and height rows of the wider of span and tile row:
    // length 4096, rows of 640 and height 8 give 5120.
    source.size = std::max(length, std::max(span, tileRow) * height);
    return source;
}

Source paletteSource(const LoadOperation& op) {
    const LoadTexture& tex = op.texture;
    const LoadTile& lt = op.tile;
    const uint32_t rowBytes = (uint32_t(tex.width) << tex.siz) >> 1;
    Source source;
    // Whole rows between ult and lrt plus (lrs − uls) columns of 8 bytes, plus 8: uls 0, lrs 1020
    // and ult = lrt give 255 × 8 + 8 = 2048.
    source.size = rowBytes * ((uint32_t(lt.lrt) >> 2) - (uint32_t(lt.ult) >> 2)) +
                  ((uint32_t(lt.lrs) >> 2) - (uint32_t(lt.uls) >> 2)) * 8 + 8;
    source.start = tex.address + (((uint32_t(lt.uls) >> 2) << tex.siz) >> 1) + rowBytes * (uint32_t(lt.ult) >> 2);
    return source;
}

// Any other mode is named None.
LoadTLUT tlutName(uint32_t tlut) {
    return tlut == TLUTModeIA16 ? LoadTLUT::IA16 : tlut == TLUTModeRGBA16 ? LoadTLUT::RGBA16 : LoadTLUT::None;
}

fs::path withSuffix(const fs::path& stem, const char* suffix) {
    fs::path path = stem;
    path += suffix;
    return path;
}

} // namespace

void TextureManager::dumpTexture(uint64_t hash, const State& state, const LoadTile& loadTile, uint16_t width,
                                 uint16_t height, uint32_t tlut, bool writePNG) {
    // The hash is recorded before anything is written, so each hash is dumped at most once and a
    // failed write is not retried.
    if (!dumpedHashes.insert(hash).second) {
        return;
    }
    char name[32];
    // The name is 16 hex digits, then ".v" and the hash version, which fits the 32-byte buffer.
    snprintf(name, sizeof(name), "%016" PRIx64 ".v%u", hash, TMEMHasher::CurrentHashVersion);
    const fs::path stem = dumpFolderPath / name;
    const uint8_t* tmem = state.rdp->tmem;
    const RDRAMView rdram = state.rdramView();
    const std::vector<LoadOperation>& loads = state.rdp->tmemLoadOperations;

    // The whole TMEM is written whatever the tile uses.
    writeRaw(withSuffix(stem, ".tmem"), tmem, TMEMBytes);

    if (writePNG) {
        TMEMDecoder::decodeToRGBA32(tmem, loadTile, width, height, tlut, decodedPixels);
        int length = 0;
        unsigned char* png = stbi_write_png_to_mem(reinterpret_cast<const unsigned char*>(decodedPixels.data()),
                                                   int(width) * 4, width, height, 4, &length);
        // A failed encode gives a null pointer and a size of 0, so an empty PNG file still
        // appears.
        writeRaw(withSuffix(stem, ".png"), png, png != nullptr ? size_t(length) : 0);
        STBIW_FREE(png);
    }

    // This is the load record stored for the tile's TMEM word.
    const LoadOperation& textureLoad = loads[loadTile.tmem % TMEMWords];
    const Source texture = textureSource(textureLoad, loadTile, width, height);
    // A zero size, such as zero height with no loaded length, writes neither file.
    if (texture.size != 0) {
        writeRDRAM(withSuffix(stem, ".rice.rdram"), rdram, texture);
        writeJSON(withSuffix(stem, ".rice.json"), textureLoad);
    }

    if (tlut != 0) {
        // For siz 0, palette 3 selects word 256 + 3 × 16 = 304; other sizes use word 256.
        const uint32_t word = loadTile.siz == 0 ? PaletteWord + loadTile.palette * PaletteBankWords : PaletteWord;
        const LoadOperation& paletteLoad = loads[word % TMEMWords];
        const Source palette = paletteSource(paletteLoad);
        if (palette.size != 0) {
            writeRDRAM(withSuffix(stem, ".rice.palette.rdram"), rdram, palette);
        }
        // The palette load record is written even when its RDRAM extent produced no file.
        writeJSON(withSuffix(stem, ".rice.palette.json"), paletteLoad);
    }

    nlohmann::json tile;
    tile["tile"] = loadTile;
    tile["width"] = width;
    tile["height"] = height;
    tile["tlut"] = tlutName(tlut);
    writeJSON(withSuffix(stem, ".tile.json"), tile);
}

// The keys mirror the LoadTile members; from_json reads each missing one as zero, so a partial
// record still loads.
void to_json(nlohmann::json& j, const LoadTile& tile) {
    j = nlohmann::json{{"fmt", tile.fmt},       {"siz", tile.siz},       {"line", tile.line},   {"tmem", tile.tmem},
                       {"palette", tile.palette}, {"cms", tile.cms},     {"cmt", tile.cmt},     {"masks", tile.masks},
                       {"maskt", tile.maskt},   {"shifts", tile.shifts}, {"shiftt", tile.shiftt}, {"uls", tile.uls},
                       {"ult", tile.ult},       {"lrs", tile.lrs},       {"lrt", tile.lrt}};
}

void from_json(const nlohmann::json& j, LoadTile& tile) {
    tile.fmt = j.value("fmt", uint8_t(0));
    tile.siz = j.value("siz", uint8_t(0));
    tile.line = j.value("line", uint16_t(0));
    tile.tmem = j.value("tmem", uint16_t(0));
    tile.palette = j.value("palette", uint8_t(0));
    tile.cms = j.value("cms", uint8_t(0));
    tile.cmt = j.value("cmt", uint8_t(0));
    tile.masks = j.value("masks", uint8_t(0));
    tile.maskt = j.value("maskt", uint8_t(0));
    tile.shifts = j.value("shifts", uint8_t(0));
    tile.shiftt = j.value("shiftt", uint8_t(0));
    tile.uls = j.value("uls", uint16_t(0));
    tile.ult = j.value("ult", uint16_t(0));
    tile.lrs = j.value("lrs", uint16_t(0));
    tile.lrt = j.value("lrt", uint16_t(0));
}

void to_json(nlohmann::json& j, const LoadTexture& texture) {
    j = nlohmann::json{
        {"address", texture.address}, {"fmt", texture.fmt}, {"siz", texture.siz}, {"width", texture.width}};
}

void from_json(const nlohmann::json& j, LoadTexture& texture) {
    texture.address = j.value("address", uint32_t(0));
    texture.fmt = j.value("fmt", uint8_t(0));
    texture.siz = j.value("siz", uint8_t(0));
    texture.width = j.value("width", uint16_t(0));
}

void to_json(nlohmann::json& j, const LoadOperation& operation) {
    j = nlohmann::json{{"tile", operation.tile}, {"type", operation.type}, {"texture", operation.texture}};
}

void from_json(const nlohmann::json& j, LoadOperation& operation) {
    operation.tile = j.value("tile", LoadTile{});
    // A record without a type reads as a Tile load.
    operation.type = j.value("type", LoadOperation::Type::Tile);
    operation.texture = j.value("texture", LoadTexture{});
}

} // namespace Vesk
