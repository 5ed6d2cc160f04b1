/*
 * Tests ROM selection and cartridge reads. Each fixture test registers a game whose hash is that
 * of a synthetic ROM. select_rom checks a user file and, when it is good, stores a big-endian copy
 * under the config path. Later checks and loads read that stored copy, and a corrupt one is
 * deleted.
 */
#include <gtest/gtest.h>
#include <xxhash.h>

#include <fstream>
#include <random>

#include "morvex/cartridge.h"
#include "morvex/rom_selection.h"
#include "morvex_test/guest_memory.h"
#include "morvex_test/temp_folder.h"

namespace morvex::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A synthetic big-endian ROM: the byte-order mark, a header name and noise.
Bytes make_rom(const std::string& name, uint32_t seed) {
    // A fixed seed gives the same noise for the same seed, and different seeds give different
    // images.
    std::mt19937 random(seed);
    Bytes rom(0x4000);
    for (auto& b : rom) b = static_cast<uint8_t>(random());
    const uint8_t mark[4] = {0x80, 0x37, 0x12, 0x40};
    std::copy(mark, mark + 4, rom.begin());
    std::copy(name.begin(), name.end(), rom.begin() + 0x20);
    return rom;
}

Bytes reordered(Bytes rom, uint32_t index_xor) {
    Bytes out(rom.size());
    // Each byte stays in its 4-byte group while the low two index bits are XORed. A value of 1
    // swaps bytes within halfwords (byte-swapped), and 3 reverses each word (little-endian), so
    // with 3 byte 0 lands at 3.
    for (size_t i = 0; i < rom.size(); i++) out[(i & ~size_t{3}) | ((i & 3) ^ index_xor)] = rom[i];
    return out;
}

void write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each test registers its own game id: the registry is process-wide and keeps
// the first registration of an id.
class RomSelection : public ::testing::Test {
protected:
    void SetUp() override {
        register_config_path(data_.path());
        rom_ = make_rom("QUELL MAR", 1);
        // Adding the test name gives each test an id not yet registered.
        game_.game_id =
            std::u8string(u8"rom.test.") +
            reinterpret_cast<const char8_t*>(::testing::UnitTest::GetInstance()->current_test_info()->name());
        game_.internal_name = "QUELL MAR";
        // The hash covers the whole image, so any changed byte changes it.
        game_.rom_hash = XXH3_64bits(rom_.data(), rom_.size());
        register_game(game_);
    }
    // Where select_rom stores the copy for this game under the config path.
    std::filesystem::path stored() const { return data_.path() / game_.stored_filename(); }
    std::filesystem::path user_file(const Bytes& bytes, const std::string& name = "user.rom") const {
        auto path = data_.path() / name;
        write(path, bytes);
        return path;
    }

    TempFolder data_;
    Bytes rom_;
    GameEntry game_;
};

TEST_F(RomSelection, AllThreeByteOrdersStoreTheBigEndianImage) {
    struct Row {
        uint32_t index_xor;
        ByteswapType type;
    };
    for (Row row :
         {Row{0, ByteswapType::BigEndian}, Row{1, ByteswapType::ByteSwapped}, Row{3, ByteswapType::LittleEndian}}) {
        // Removing the copy first means each row is judged by its own write.
        std::filesystem::remove(stored());
        Bytes image = reordered(rom_, row.index_xor);
        EXPECT_EQ(check_rom_start(image), row.type);
        EXPECT_EQ(select_rom(user_file(image), game_.game_id), RomValidationError::Good) << row.index_xor;
        // Whatever the input order, the stored copy equals big-endian rom_.
        EXPECT_EQ(read_file(stored()), rom_) << row.index_xor;
    }
}

TEST_F(RomSelection, RejectionsWriteNothing) {
    Bytes other_version = rom_;
    other_version[0x1000] ^= 1;
    Bytes other_game = make_rom("SOMETHING ELSE", 2);
    std::filesystem::create_directory(data_.path() / "a_folder");
    struct Row {
        const char* name;
        std::filesystem::path path;
        RomValidationError expected;
    };
    // One byte flipped after the header gives IncorrectVersion, and a different header name gives
    // IncorrectRom. Too short or no mark gives NotARom, and empty, missing or a folder gives
    // FailedToOpen.
    const Row rows[] = {
        {"another version", user_file(other_version, "a"), RomValidationError::IncorrectVersion},
        {"another game", user_file(other_game, "b"), RomValidationError::IncorrectRom},
        {"three bytes", user_file({0x80, 0x37, 0x12}, "c"), RomValidationError::NotARom},
        {"no mark", user_file(Bytes(64, 0), "d"), RomValidationError::NotARom},
        {"empty", user_file({}, "e"), RomValidationError::FailedToOpen},
        {"missing", data_.path() / "missing.z64", RomValidationError::FailedToOpen},
        {"unreadable", data_.path() / "a_folder", RomValidationError::FailedToOpen},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(select_rom(row.path, game_.game_id), row.expected) << row.name;
        EXPECT_FALSE(std::filesystem::exists(stored())) << row.name;
    }
    // An unregistered id gives OtherError.
    EXPECT_EQ(select_rom(user_file(rom_), u8"not.registered"), RomValidationError::OtherError);
}

TEST_F(RomSelection, CopyThatCannotBeWrittenIsAnError) {
    // The config path now names a folder that does not exist, while user_file still writes into
    // data_.
    register_config_path(data_.path() / "no_such_folder");
    EXPECT_EQ(select_rom(user_file(rom_), game_.game_id), RomValidationError::FailedToWrite);
}

TEST_F(RomSelection, StoredCopyIsCheckedAtStartAndLoaded) {
    ASSERT_EQ(select_rom(user_file(rom_), game_.game_id), RomValidationError::Good);
    check_all_stored_roms();
    EXPECT_TRUE(is_rom_valid(game_.game_id));
    ASSERT_TRUE(load_stored_rom(game_.game_id));
    EXPECT_TRUE(is_rom_loaded());
    EXPECT_TRUE(std::equal(get_rom().begin(), get_rom().end(), rom_.begin(), rom_.end()));

    Bytes corrupt = rom_;
    corrupt[100] ^= 0xFF;
    write(stored(), corrupt);
    // The corrupt copy fails its hash check and is deleted.
    EXPECT_FALSE(check_stored_rom(game_));
    EXPECT_FALSE(std::filesystem::exists(stored())) << "a corrupt copy is deleted";
    write(stored(), corrupt);
    // Loading a corrupt copy fails and deletes it as well.
    EXPECT_FALSE(load_stored_rom(game_.game_id));
    EXPECT_FALSE(std::filesystem::exists(stored()));
    EXPECT_FALSE(load_stored_rom(u8"not.registered"));
}

TEST_F(RomSelection, FirstRegistrationOfAnIdStays) {
    GameEntry second = game_;
    second.internal_name = "CHANGED";
    register_game(second);
    EXPECT_EQ(find_game(game_.game_id)->internal_name, "QUELL MAR");
}

TEST(Cartridge, ReadsGoThroughTheByteMappingAndStopAtTheEnd) {
    Bytes rom(64);
    for (size_t i = 0; i < rom.size(); i++) rom[i] = static_cast<uint8_t>(0xA0 + i);
    // The ROM is 64 bytes with byte i equal to 0xA0 + i.
    set_rom_contents(Bytes(rom));
    Rdram rdram;
    // Five bytes from offset 1 go to an odd address, and both neighbours stay 0.
    do_rom_read(rdram.base(), sext32(0x80100001u), cartridge_rom_base + 1, 5);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(rdram.u8(0x80100001u + i), rom[1 + i]);
    EXPECT_EQ(rdram.u8(0x80100000u), 0);
    EXPECT_EQ(rdram.u8(0x80100006u), 0);

    rdram.set_u32(0x80200000u, 0x11111111u);
    rdram.set_u32(0x80200004u, 0x22222222u);
    // Offset 60 leaves 4 bytes, 0xDC to 0xDF, so the first word is filled and the second is left
    // alone.
    do_rom_read(rdram.base(), sext32(0x80200000u), cartridge_rom_base + 60, 8);
    EXPECT_EQ(rdram.u32(0x80200000u), 0xDCDDDEDFu);
    EXPECT_EQ(rdram.u32(0x80200004u), 0x22222222u) << "bytes past the ROM end are not touched";
    // An offset far past the end copies nothing.
    do_rom_read(rdram.base(), sext32(0x80200004u), cartridge_rom_base + 0x100000, 4);
    EXPECT_EQ(rdram.u32(0x80200004u), 0x22222222u);

    // PIO reads one big-endian word from the ROM start.
    do_rom_pio(rdram.base(), sext32(0x80300000u), cartridge_rom_base);
    EXPECT_EQ(rdram.u32(0x80300000u), 0xA0A1A2A3u);
}

} // namespace
} // namespace morvex::test
