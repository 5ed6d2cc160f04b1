// The texture manager between the frame state's TMEM and a texture cache on
// lavapipe: one upload per hash until evicted, and the dump files.
#include <gtest/gtest.h>

#include <fstream>

#include "morvex_test/temp_folder.h"
#include "texture_device_fixture.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_textures/vesk_rdp_tmem.h"
#include "vesk_textures/vesk_texture_manager.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace Vesk::test {
namespace {

using morvex::test::TempFolder;
namespace fs = std::filesystem;

// 1 MiB of emulated RDRAM, large enough for both addresses below. The load at RDRAMSize - 16 tests
// the end of memory.
constexpr uint64_t RDRAMSize = 1 << 20;
constexpr uint32_t TextureAddress = 0x1000;
constexpr uint32_t PaletteAddress = 0x3000;

// The whole file is read as bytes; a file that cannot be opened reads as empty.
std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class TextureManagerOnDevice : public TextureCacheOnDevice {
protected:
    void SetUp() override {
        TextureCacheOnDevice::SetUp();
        // The pattern changes with the high address bits too, so dumps taken from the wrong offset
        // do not match by chance.
        for (size_t i = 0; i < memory.size(); i++) memory[i] = uint8_t(i * 13 + (i >> 8));
        state = std::make_unique<State>(State::Core{memory.data(), memory.size(), &miRegister, nullptr});
        // The TMEM gets a separate pattern so its dump can be told apart from RDRAM.
        for (uint32_t i = 0; i < TMEMBytes; i++) state->rdp->tmem[i] = uint8_t(i * 7);
        manager = std::make_unique<TextureManager>(cache.get());
    }
    void TearDown() override {
        // Everything built on the fixture's cache and state is released before the fixture tears
        // the cache down.
        manager.reset();
        state.reset();
        TextureCacheOnDevice::TearDown();
    }

    // A tile load of a 16-bit texture, width 16, rows first..last, into TMEM word `word`.
    void recordTileLoad(uint16_t word, uint32_t address, uint16_t firstRow, uint16_t lastRow) {
        // Loads are recorded per TMEM word. The dumper looks up the last load that wrote a tile's
        // word to find its RDRAM source.
        LoadOperation& op = state->rdp->tmemLoadOperations[word];
        op.type = LoadOperation::Type::Tile;
        op.texture = {address, 0, 2, 16};
        op.tile.tmem = word;
        // Tile coordinates carry two fraction bits, so row 7 is stored as 28 and the last column
        // 15 as 60.
        op.tile.ult = uint16_t(firstRow << 2);
        op.tile.lrs = 15 << 2;
        op.tile.lrt = uint16_t(lastRow << 2);
    }

    // A palette of `entries` 16-bit entries at PaletteAddress into TMEM word `word`.
    void recordTLUTLoad(uint16_t word, uint16_t entries) {
        LoadOperation& op = state->rdp->tmemLoadOperations[word];
        op.type = LoadOperation::Type::TLUT;
        op.texture = {PaletteAddress, 0, 2, 1};
        op.tile.tmem = word;
        // The entry count is stored as the last index with two fraction bits: 16 entries become
        // 60.
        op.tile.lrs = uint16_t((entries - 1) << 2);
    }

    std::string stem(uint64_t hash) const {
        char name[32];
        // 16 hex digits plus ".v5" give the 19 characters checked in the dump test.
        snprintf(name, sizeof(name), "%016llx.v5", (unsigned long long)hash);
        return name;
    }

    std::vector<uint8_t> memory = std::vector<uint8_t>(RDRAMSize);
    uint32_t miRegister = 0;
    std::unique_ptr<State> state;
    std::unique_ptr<TextureManager> manager;
    TempFolder folder;
};

LoadTile rgba16Tile(uint16_t tmemWord) {
    LoadTile tile;
    tile.fmt = 0;
    tile.siz = 2;
    // A line of 4 words of 8 bytes is 32 bytes per row, which holds 16 texels of 16 bits.
    tile.line = 4;
    tile.tmem = tmemWord;
    return tile;
}

TEST_F(TextureManagerOnDevice, EachHashIsQueuedOnceUntilItIsEvicted) {
    const LoadTile tile = rgba16Tile(0);
    uint64_t hash = 0;
    // Five draws of the same TMEM and tile queue only one upload.
    for (int draw = 0; draw < 5; draw++) hash = manager->uploadTexture(*state, tile, 1, 16, 8, 0);
    // The returned hash is the TMEM hash with version 5.
    EXPECT_EQ(hash, TMEMHasher::hash(state->rdp->tmem, tile, 16, 8, 0, 5));
    const uint64_t raw = manager->uploadTMEM(*state, tile, 1, 0, TMEMBytes, 16, 8, 0);
    manager->uploadTMEM(*state, tile, 1, 0, TMEMBytes, 16, 8, 0);
    manager->uploadEmpty(1, 8, 8, 0xFEED);
    manager->uploadEmpty(1, 8, 8, 0xFEED);
    cache->waitForGPUUploads();
    // One texture each for the decoded tile, the raw range and the empty upload, because repeats
    // were skipped.
    EXPECT_EQ(cache->textureMap.getMaxIndex(), 3u);
    // The raw range's hash covers the bytes, then offset and size (16 bits,
    // little-endian), so equal bytes elsewhere hash differently.
    EXPECT_NE(raw, manager->uploadTMEM(*state, tile, 1, 2048, 2048, 0, 0, 0));

    std::vector<uint64_t> evicted;
    // At frame 1000 every texture created at frame 1 is evicted. removeHashes makes the manager
    // forget those hashes so the next upload queues again.
    ASSERT_TRUE(cache->evict(1000, evicted));
    manager->removeHashes(evicted);
    manager->uploadTexture(*state, tile, 1000, 16, 8, 0);
    cache->waitForGPUUploads();
    uint32_t index = 0;
    EXPECT_TRUE(cache->useTexture(hash, 1000, index));
    // A creation frame of 1000 shows this is a fresh upload, not the old slot.
    EXPECT_EQ(cache->getTexture(index)->creationFrame, 1000u);
}

TEST_F(TextureManagerOnDevice, DumpsWriteEachTextureOnceIntoTheChosenFolder) {
    manager->setDumpFolder(folder.path());
    recordTileLoad(0x20, TextureAddress, 0, 7);
    const LoadTile tile = rgba16Tile(0x20);
    const uint64_t hash = manager->uploadTexture(*state, tile, 1, 16, 8, 0);
    const fs::path base = folder / stem(hash);
    EXPECT_EQ(stem(hash).size(), 19u);

    // .tmem holds the whole TMEM, not just the tile's rows.
    EXPECT_EQ(read(base.string() + ".tmem"), std::string(reinterpret_cast<char*>(state->rdp->tmem), TMEMBytes));
    // 16 texels of 16 bits, 8 rows.
    EXPECT_EQ(read(base.string() + ".rice.rdram"),
              std::string(reinterpret_cast<char*>(memory.data() + TextureAddress), 256));
    const nlohmann::json load = nlohmann::json::parse(read(base.string() + ".rice.json"));
    EXPECT_EQ(load["type"], "Tile");
    EXPECT_EQ(load["texture"]["address"], TextureAddress);
    // The load description also reads back through LoadOperation's JSON reader.
    EXPECT_EQ(load.get<LoadOperation>().tile.lrt, 7u << 2);
    const std::string tileText = read(base.string() + ".tile.json");
    // The tile description lists its keys in sorted order (height, tile, tlut, width) with
    // four-space indentation.
    EXPECT_EQ(tileText.rfind("{\n    \"height\": 8,\n    \"tile\": {\n        \"cms\": 0,", 0), 0u);
    EXPECT_TRUE(tileText.ends_with("    \"tlut\": \"None\",\n    \"width\": 16\n}\n")) << tileText;
    // A tile without a palette mode writes no palette files.
    EXPECT_FALSE(fs::exists(base.string() + ".rice.palette.json"));

    int width = 0;
    int height = 0;
    int channels = 0;
    const std::string png = read(base.string() + ".png");
    // The PNG is decoded into four channels and must equal the CPU decoder's output for the same
    // tile.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), int(png.size()), &width,
                                            &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    std::vector<uint32_t> expected;
    TMEMDecoder::decodeToRGBA32(state->rdp->tmem, tile, 16, 8, 0, expected);
    EXPECT_EQ(memcmp(pixels, expected.data(), expected.size() * 4), 0);
    stbi_image_free(pixels);

    // Seen again: nothing is written; a new folder gets it again.
    fs::remove(base.string() + ".tmem");
    // A hash already dumped to this folder is not written again.
    manager->uploadTexture(*state, tile, 2, 16, 8, 0);
    EXPECT_FALSE(fs::exists(base.string() + ".tmem"));
    fs::create_directory(folder / "again");
    manager->setDumpFolder(folder / "again");
    // Changing the folder starts a new record of what was written, so the same hash is dumped
    // there too.
    manager->uploadTexture(*state, tile, 2, 16, 8, 0);
    EXPECT_TRUE(fs::exists(folder / "again" / (stem(hash) + ".tmem")));
    // An empty path clears the dump folder.
    manager->setDumpFolder({});
    EXPECT_TRUE(manager->dumpFolder().empty());
}

TEST_F(TextureManagerOnDevice, RawTilesDumpNoPictureAndPalettesNothing) {
    manager->setDumpFolder(folder.path());
    recordTileLoad(0x40, TextureAddress, 2, 5);
    const LoadTile tile = rgba16Tile(0x40);
    const uint64_t raw = manager->uploadTMEM(*state, tile, 1, 0, TMEMBytes, 16, 8, 0);
    const std::string base = (folder / stem(raw)).string();
    EXPECT_TRUE(fs::exists(base + ".tmem"));
    EXPECT_TRUE(fs::exists(base + ".rice.rdram"));
    EXPECT_TRUE(fs::exists(base + ".tile.json"));
    // A raw TMEM range has no decoded picture, so no PNG is written.
    EXPECT_FALSE(fs::exists(base + ".png"));
    // Rows 2 to 5 of 32 bytes; the tile's 8 rows of 32 bytes are more.
    EXPECT_EQ(read(base + ".rice.rdram"),
              std::string(reinterpret_cast<char*>(memory.data() + TextureAddress + 64), 256));

    const size_t files = std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator());
    manager->uploadTMEM(*state, LoadTile{}, 1, 2048, 128, 0, 0, 0);
    manager->uploadTMEM(*state, tile, 1, 1024, 16, 4097, 1, 0);
    // The file count before and after shows these two uploads add nothing to the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), ptrdiff_t(files));
}

TEST_F(TextureManagerOnDevice, PaletteSourcesFollowTheTileSizeAndLoadsStayInsideRDRAM) {
    manager->setDumpFolder(folder.path());
    // The tile's own word was last written by a palette load: its source starts
    // at that load and spans the tile's rows (16 texels of 4 bits, 8 rows)
    // where the load itself counts no length.
    LoadTile ci4;
    // A 4-bit palette tile with a line of 1 word: 8 bytes per row, or 16 texels.
    ci4.fmt = 2;
    ci4.siz = 0;
    ci4.line = 1;
    ci4.tmem = 0x60;
    ci4.palette = 3;
    recordTLUTLoad(0x60, 16);
    // Palette 3 of a 4-bit tile reads 16 words from 256 + 3 × 16 = 304, where this load is
    // recorded.
    recordTLUTLoad(304, 16);
    const uint64_t fourBit = manager->uploadTexture(*state, ci4, 1, 16, 8, TLUTModeRGBA16);
    std::string base = (folder / stem(fourBit)).string();
    // 8 rows of 8 bytes give the 64 bytes dumped from the palette load's address.
    EXPECT_EQ(read(base + ".rice.rdram"), std::string(reinterpret_cast<char*>(memory.data() + PaletteAddress), 64));
    // The palette dump takes eight bytes per entry: 16 entries give 128 bytes, and the 256 entries
    // below give 2048.
    EXPECT_EQ(read(base + ".rice.palette.rdram"),
              std::string(reinterpret_cast<char*>(memory.data() + PaletteAddress), 128));
    EXPECT_EQ(nlohmann::json::parse(read(base + ".rice.palette.json"))["type"], "TLUT");
    EXPECT_NE(read(base + ".tile.json").find("\"tlut\": \"RGBA16\""), std::string::npos);

    // An 8-bit tile takes its palette from word 256; a load past RDRAM's end
    // writes its description but no bytes.
    LoadTile ci8 = ci4;
    ci8.siz = 1;
    ci8.line = 2;
    ci8.tmem = 0x80;
    // 8 rows of 32 bytes starting 16 bytes before RDRAM's end would run past it.
    recordTileLoad(0x80, uint32_t(RDRAMSize - 16), 0, 7);
    recordTLUTLoad(256, 256);
    const uint64_t eightBit = manager->uploadTexture(*state, ci8, 1, 16, 8, TLUTModeIA16);
    base = (folder / stem(eightBit)).string();
    EXPECT_FALSE(fs::exists(base + ".rice.rdram"));
    EXPECT_TRUE(fs::exists(base + ".rice.json"));
    EXPECT_EQ(read(base + ".rice.palette.rdram").size(), 2048u);
    EXPECT_NE(read(base + ".tile.json").find("\"tlut\": \"IA16\""), std::string::npos);
}

TEST(TextureDumpJSON, ReadersTakeMissingKeysAsZero) {
    const LoadOperation op = nlohmann::json::parse(R"({"type": "Block", "tile": {"uls": 4}})").get<LoadOperation>();
    EXPECT_EQ(op.type, LoadOperation::Type::Block);
    EXPECT_EQ(op.tile.uls, 4u);
    EXPECT_EQ(op.tile.fmt, 0u);
    EXPECT_EQ(op.texture.address, 0u);
    LoadOperation odd;
    odd.type = LoadOperation::Type(7);
    // An unknown load type is written as "Tile", and a palette mode outside the known ones is
    // written as "None".
    EXPECT_EQ(nlohmann::json(odd)["type"], "Tile");
    EXPECT_EQ(nlohmann::json(LoadTLUT(9)), "None");
}

} // namespace
} // namespace Vesk::test
