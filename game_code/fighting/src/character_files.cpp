/*
 * Finds a character's data file in the asset table and checks its header before any caller reads
 * through it. The header is a table of 32-bit offsets from the file's start, 17 for character data
 * and 4 for extra data. layout_problem checks that each offset lies within the file's unpacked
 * size and, for character data, that six blocks hold a word and that the counted combat states,
 * tactics and strategies fit behind their count words. A missing file or any failed check goes to
 * give_up, which prints the file and character and stops the program.
 */
#include "character_files.h"

#include <cstdio>
#include <cstdlib>

#include "game_models/functions.h"
#include "guest_names.h"
#include "morvex_abi/stop.h"

namespace quellmar::fighting {

namespace {

// Character data has 17 header offsets, extra data 4.
constexpr uint32_t character_blocks = 17;
constexpr uint32_t extra_blocks = 4;
constexpr uint32_t combat_states_block = 5;
constexpr uint32_t tactics_block = 14;
constexpr uint32_t strategies_block = 15;
// Each tactic record is 12 bytes behind its count word.
constexpr uint32_t tactic_bytes = 12;
// Blocks that begin with a count or value word.
constexpr uint32_t word_blocks[] = {1, 5, 6, 7, 14, 15};

// Never returns; the message names the file, the character's name and its number.
[[noreturn]] void give_up(uint8_t* rdram, uint32_t name, int32_t character, const char* problem) {
    morvex::stop_with_line(stderr, EXIT_FAILURE, "[ERROR] The character data file \"%s\" of %s (character %d) %s\n",
                           guest_text(rdram, name).c_str(), guest_text(rdram, character_name(rdram, character)).c_str(),
                           character, problem);
}

// Whether `bytes` from `offset` lie inside a file of `size` bytes.
bool inside(uint64_t offset, uint64_t bytes, uint32_t size) { return offset + bytes <= size; }

const char* layout_problem(uint8_t* rdram, uint32_t file, uint32_t size, FileLayout layout) {
    const uint32_t blocks = layout == FileLayout::character_data ? character_blocks : extra_blocks;
    // The header must fit first: 17 offsets need 68 bytes.
    if (!inside(0, 4 * blocks, size)) {
        return "is shorter than its header";
    }
    for (uint32_t n = 0; n < blocks; n++) {
        // An offset equal to the size passes, since a zero-byte block ends exactly there.
        if (!inside(read_u32(rdram, file + 4 * n), 0, size)) {
            return "names a block outside itself";
        }
    }
    // Extra data needs only its offsets in range.
    if (layout == FileLayout::extra_data) {
        return nullptr;
    }
    for (uint32_t n : word_blocks) {
        // Each word block needs its first 4 bytes inside the file.
        if (!inside(read_u32(rdram, file + 4 * n), 4, size)) {
            return "names a block outside itself";
        }
    }
    const auto count_fits = [&](uint32_t n, uint64_t record_bytes) {
        const uint64_t offset = read_u32(rdram, file + 4 * n);
        // Records start after the 4-byte count word, and the 64-bit sum cannot wrap.
        return inside(offset + 4, record_bytes, size);
    };
    // These counts are read only after the offsets and words above were checked.
    const uint64_t states = read_u32(rdram, file_block(rdram, file, combat_states_block));
    const uint64_t tactics = read_u32(rdram, file_block(rdram, file, tactics_block));
    const uint64_t strategies = read_u32(rdram, file_block(rdram, file, strategies_block));
    if (!count_fits(combat_states_block, states * combat_state_record::size) ||
        !count_fits(tactics_block, tactics * tactic_bytes) || !count_fits(strategies_block, 2 * ((strategies + 1) & ~1ull))) {
        return "counts more records than it holds";
    }
    return nullptr;
}

} // namespace

uint32_t require_character_file(uint8_t* rdram, morvex_context* ctx, uint32_t name, uint16_t tag, int32_t character,
                                FileLayout layout) {
    const int32_t index = static_cast<int32_t>(call_game(rdram, ctx, asset_find, name, tag));
    // A negative index from asset_find means the file is absent.
    if (index < 0) {
        give_up(rdram, name, character, "is not in its folder");
    }
    const uint32_t entry = models::asset_table.address + models::asset_entry::size * static_cast<uint32_t>(index);
    const uint32_t file = read(rdram, entry, models::asset_entry::data);
    // Checks against the unpacked size, the bytes the data pointer holds.
    if (const char* problem = layout_problem(rdram, file, read(rdram, entry, models::asset_entry::unpacked_size), layout)) {
        give_up(rdram, name, character, problem);
    }
    return file;
}

} // namespace quellmar::fighting
