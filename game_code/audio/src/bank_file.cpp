// Bank files and sequence tables: the offsets stored in the files become N64
// addresses, in place. Each record with a flags byte is patched once, so
// records shared between banks, instruments or sounds stay right.

#include "audio_library.h"
#include "game_audio/functions.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

constexpr uint8_t wave_adpcm = 0;
constexpr uint8_t wave_raw = 1;
constexpr uint32_t seq_file_entries = 0x04;
constexpr uint32_t seq_file_entry_size = 8;

// Adds `base` to the pointer word at `address`.
void relocate(uint8_t* rdram, uint32_t address, uint32_t base) {
    write_u32(rdram, address, read_u32(rdram, address) + base);
}

// Sets a flags byte that is still 0 and says whether it was.
bool first_patch(uint8_t* rdram, uint32_t flags) {
    if (read_u8(rdram, flags) != 0) {
        return false;
    }
    write_u8(rdram, flags, 1);
    return true;
}

void patch_wave_table(uint8_t* rdram, uint32_t wave, uint32_t file, uint32_t table) {
    if (!first_patch(rdram, wave + wave_table::flags.offset)) {
        return;
    }
    relocate(rdram, wave + wave_table::base.offset, table);
    const uint8_t type = read(rdram, wave, wave_table::type);
    if (type == wave_adpcm) {
        relocate(rdram, wave + wave_table::book.offset, file);
    }
    if ((type == wave_adpcm || type == wave_raw) && read(rdram, wave, wave_table::loop) != 0) {
        relocate(rdram, wave + wave_table::loop.offset, file);
    }
}

} // namespace

// _bnkfPatchInst(instrument, file, -, table): a3 carries the wave-table data.
extern "C" void _bnkfPatchInst(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t inst = a0(ctx);
    const uint32_t file = a1(ctx);
    const uint32_t table = a3(ctx);
    if (!first_patch(rdram, inst + instrument::flags.offset)) {
        return;
    }
    const int16_t sounds = read(rdram, inst, instrument::soundCount);
    for (int32_t i = 0; i < sounds; i++) {
        const uint32_t entry = pointer_entry(inst, instrument_sounds, i);
        relocate(rdram, entry, file);
        const uint32_t sound = read_u32(rdram, entry);
        if (!first_patch(rdram, sound + bank_sound::flags.offset)) {
            continue;
        }
        relocate(rdram, sound + bank_sound::envelope.offset, file);
        relocate(rdram, sound + bank_sound::keyMap.offset, file);
        relocate(rdram, sound + bank_sound::waveTable.offset, file);
        patch_wave_table(rdram, read(rdram, sound, bank_sound::waveTable), file, table);
    }
}

// alBnkfNew(file, table): a file of another revision is left as it is.
extern "C" void alBnkfNew(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t file = a0(ctx);
    const uint32_t table = a1(ctx);
    if (read(rdram, file, bank_file::revision) != bank_revision) {
        return;
    }
    const int16_t banks = read(rdram, file, bank_file::bankCount);
    for (int32_t b = 0; b < banks; b++) {
        const uint32_t entry = pointer_entry(file, bank_file_banks, b);
        if (read_u32(rdram, entry) == 0) {
            continue;
        }
        relocate(rdram, entry, file);
        const uint32_t bank = read_u32(rdram, entry);
        if (!first_patch(rdram, bank + sound_bank::flags.offset)) {
            continue;
        }
        if (read(rdram, bank, sound_bank::percussion) != 0) {
            relocate(rdram, bank + sound_bank::percussion.offset, file);
            call_game(rdram, ctx, _bnkfPatchInst, read(rdram, bank, sound_bank::percussion), file, 0, table);
        }
        const int16_t instruments = read(rdram, bank, sound_bank::instCount);
        for (int32_t i = 0; i < instruments; i++) {
            const uint32_t inst_entry = pointer_entry(bank, sound_bank_instruments, i);
            if (read_u32(rdram, inst_entry) == 0) {
                continue;
            }
            relocate(rdram, inst_entry, file);
            call_game(rdram, ctx, _bnkfPatchInst, read_u32(rdram, inst_entry), file, 0, table);
        }
    }
}

// alSeqFileNew(file, base): no once-only flag, so a table is patched by
// exactly one call.
extern "C" void alSeqFileNew(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t file = a0(ctx);
    const uint32_t base = a1(ctx);
    const int16_t count = read(rdram, file, seq_file::seqCount);
    for (int32_t i = 0; i < count; i++) {
        relocate(rdram, file + seq_file_entries + seq_file_entry_size * static_cast<uint32_t>(i), base);
    }
}

// Their work is inline in the routines above.
extern "C" void _bnkfPatchBank(uint8_t*, morvex_context*) {}
extern "C" void _bnkfPatchSound(uint8_t*, morvex_context*) {}
extern "C" void _bnkfPatchWaveTable(uint8_t*, morvex_context*) {}
