#pragma once
// The asset loader on synthetic RDRAM and a synthetic cartridge: the game
// heap, the loader's work memory, the LZHUF code tables and the archive
// suffix of the game's data, an empty asset table; cartridge reads are
// recorded and served from the ROM image the test sets; the models, audio and
// mode functions the loaders call are recorded stand-ins.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "game_common/memory.h"
#include "game_test/callee_fakes.h"
#include "game_test/guest_calls.h"
#include "morvex_test/guest_memory.h"

namespace quellmar::test {

inline constexpr uint32_t root_archive_offset = 0x57AE0;
inline constexpr uint32_t loader_memory_address = 0x80500000u;
inline constexpr uint32_t scratch_address = 0x80600000u;
// The audio code's buffers and players as the game's data gives them.
inline constexpr uint32_t music_bank = 0x80700000u;
inline constexpr uint32_t bank_buffers[3] = {0x80701000u, 0x80703000u, 0x80705000u};
inline constexpr uint32_t music_player = 0x80710000u;
inline constexpr uint32_t music_reader = 0x80711000u;
inline constexpr uint32_t music_first_bank = 0x80712000u;

// One cartridge read: blocking or not, from where, into where, how long.
struct CartridgeRead {
    bool blocking;
    uint32_t rom;
    uint32_t destination;
    uint32_t length;
};

class AssetFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    uint8_t* rdram() { return memory.base(); }
    uint32_t call(morvex_func_t* function, std::initializer_list<uint32_t> words = {}) {
        return call_guest(rdram(), ctx.get(), function, words);
    }

    // The cartridge: `archive` placed at the root archive's offset.
    void set_rom(const std::vector<uint8_t>& archive, uint32_t extra = 0);
    void set_rom_image(std::vector<uint8_t> image);
    // The loader's work memory: the directory buffer and an input buffer of
    // `input_bytes` (two halves).
    void set_input_buffer(uint32_t input_bytes);

    // A string in RDRAM at the scratch area (or `at`); its address.
    uint32_t string(const std::string& text, uint32_t at = scratch_address);
    std::string string_at(uint32_t address);

    uint32_t count();
    uint32_t entry(uint32_t index);
    std::string name_of(uint32_t index);
    int32_t find(const std::string& name, uint16_t tag);
    void open(const std::string& path, uint16_t tag);
    std::vector<uint8_t> bytes_at(uint32_t address, uint32_t size);

    uint32_t free_heap();

    morvex::test::Rdram memory;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();
    std::vector<uint8_t> rom;

public:
    // Every cartridge read, in order (the stand-ins for the kernel's reads
    // record them).
    std::vector<CartridgeRead> reads;
};

} // namespace quellmar::test
