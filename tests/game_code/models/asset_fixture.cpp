#include "asset_fixture.h"

#include "game_audio/memory_map.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_test/guest_callbacks.h"
#include "lzhuf_encoder.h"
#include "morvex/cartridge.h"
#include "morvex/overlays.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/threads.h"

namespace quellmar::test {

namespace {

using namespace quellmar::models;

constexpr uint32_t heap_address = 0x80164900u;
constexpr uint32_t dma_messages = 0x8005AE70u;
constexpr uint32_t directory_bytes = 0x2800;
constexpr uint32_t default_input_bytes = 0x400;

AssetFixture* current = nullptr;

// Fills the 256-entry position code and length tables, then for n = 0..8 the shift 16 - n and the
// mask (1 << n) - 1; n = 3 gives shift 13 and mask 7.
void install_lzhuf_tables(morvex::test::Rdram& memory) {
    const PositionDecodeTables tables = lzhuf_position_tables();
    for (uint32_t i = 0; i < 256; i++) {
        memory.set_u8(lzhuf_position_codes[i].address, tables.upper[i]);
        memory.set_u8(lzhuf_position_lengths[i].address, tables.length[i]);
    }
    for (uint32_t n = 0; n <= 8; n++) {
        memory.set_u16(lzhuf_bit_shifts[n].address, static_cast<uint16_t>(16 - n));
        memory.set_u16(lzhuf_bit_masks[n].address, static_cast<uint16_t>((1u << n) - 1));
    }
}

void serve_read(uint8_t* rdram, morvex_context* ctx, bool blocking) {
    const uint32_t rom = morvex::a0(ctx), destination = morvex::a1(ctx), length = morvex::a2(ctx);
    current->reads.push_back({blocking, rom, destination, length});
    // A blocking read first takes every completion left on the queue, as the
    // kernel's does.
    while (blocking && osRecvMesg(rdram, kernel::dma_queue.address, 0, 0) == 0) {}
    // `rom` is an offset added to cartridge_rom_base, so tests give offsets into the image.
    morvex::do_rom_read(rdram, destination, morvex::cartridge_rom_base + rom, length);
    // A non-blocking read posts one completion on the queue, which the next blocking read takes
    // off.
    if (!blocking) {
        osSendMesg(rdram, kernel::dma_queue.address, 0, 0);
    }
}

} // namespace

void AssetFixture::SetUp() {
    current = this;
    callee_fakes().reset();
    reset_guest_callbacks();
    tessavarine::set_main_thread();
    osCreateMesgQueue(rdram(), kernel::dma_queue.address, dma_messages, 1);
    // Registers func_80027004 with the overlay loader under its own guest address.
    morvex::overlays::add_loaded_function(static_cast<int32_t>(address_of::func_80027004), func_80027004);
    callee_fakes().on("dma_read", [](uint8_t* r, morvex_context* c) { serve_read(r, c, true); });
    callee_fakes().on("dma_read_noblock", [](uint8_t* r, morvex_context* c) { serve_read(r, c, false); });

    memory.set_u32(kernel::heap_start.address, heap_address);
    call(initialize_memory_heap);
    call(func_80025E6C);
    // The loader buffer holds the 0x2800-byte directory followed by a default input buffer of
    // 0x400 bytes.
    set_input_buffer(default_input_bytes);
    install_lzhuf_tables(memory);
    string(".WAD", archive_suffix.address);
    // The audio globals point at the fixed buffers from the header, and the music bank's second
    // word at music_first_bank.
    memory.set_u32(audio::music_bank_buffer.address, music_bank);
    for (uint32_t c = 0; c < 3; c++) memory.set_u32(audio::sound_bank_buffers[c].address, bank_buffers[c]);
    memory.set_u32(audio::music_player_ptr.address, music_player);
    memory.set_u32(audio::music_seq_ptr.address, music_reader);
    memory.set_u32(audio::music_volume_default.address, 0x12345678u);
    memory.set_u32(music_bank + 4, music_first_bank);
    // Starts from an empty image until a test sets one.
    set_rom_image({});
    // Drops the calls made during SetUp, so a test sees only its own.
    callee_fakes().clear_calls();
}

void AssetFixture::TearDown() {
    morvex::set_rom_contents({});
    current = nullptr;
}

void AssetFixture::set_rom(const std::vector<uint8_t>& archive, uint32_t extra) {
    // The archive goes at root_archive_offset, after 0xEE filler and followed by `extra` filler
    // bytes; a 0x100-byte archive with extra 16 gives 0x57AE0 + 0x110 bytes.
    std::vector<uint8_t> image(root_archive_offset, 0xEE);
    image.insert(image.end(), archive.begin(), archive.end());
    image.resize(image.size() + extra, 0xEE);
    set_rom_image(std::move(image));
}

void AssetFixture::set_rom_image(std::vector<uint8_t> image) {
    // Keeps a copy for the tests before the image is moved into the cartridge.
    rom = image;
    morvex::set_rom_contents(std::move(image));
}

void AssetFixture::set_input_buffer(uint32_t input_bytes) {
    // Reserves room for the directory plus `input_bytes` at the loader's work address.
    call(func_80025EDC, {loader_memory_address, directory_bytes + input_bytes});
}

uint32_t AssetFixture::string(const std::string& text, uint32_t at) {
    for (uint32_t i = 0; i < text.size(); i++) memory.set_u8(at + i, static_cast<uint8_t>(text[i]));
    // Writes the terminator explicitly, since the scratch area may hold an older, longer string.
    memory.set_u8(at + static_cast<uint32_t>(text.size()), 0);
    return at;
}

std::string AssetFixture::string_at(uint32_t address) {
    std::string text;
    for (uint8_t c; (c = memory.u8(address)) != 0; address++) text.push_back(static_cast<char>(c));
    return text;
}

uint32_t AssetFixture::count() { return memory.u32(loaded_asset_count.address); }

// Entries are fixed-size records, so entry i lies asset_entry::size * i past the table's start.
uint32_t AssetFixture::entry(uint32_t index) { return asset_table.address + asset_entry::size * index; }

std::string AssetFixture::name_of(uint32_t index) { return string_at(entry(index) + asset_entry::name.offset); }

int32_t AssetFixture::find(const std::string& name, uint16_t tag) {
    return static_cast<int32_t>(call(asset_find, {string(name), tag}));
}

void AssetFixture::open(const std::string& path, uint16_t tag) { call(asset_open_folder, {string(path), tag}); }

std::vector<uint8_t> AssetFixture::bytes_at(uint32_t address, uint32_t size) {
    std::vector<uint8_t> out(size);
    memory.read_bytes(address, out);
    return out;
}

// Measures free memory from the kernel's free-list head.
uint32_t AssetFixture::free_heap() { return call(heap_get_free_mem, {memory.u32(kernel::free_list.address)}); }

} // namespace quellmar::test
