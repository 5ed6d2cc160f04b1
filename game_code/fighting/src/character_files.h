#pragma once
// The character table and the data files of a character's folder: finding a
// file the fighter cannot do without, and checking that the offsets and counts
// its header gives stay inside it before anything is read through them.

#include <cstdint>

#include "fighter_records.h"

namespace quellmar::fighting {

inline uint32_t character_entry_at(int32_t character) {
    return character_table.address + character_entry::size * static_cast<uint32_t>(character);
}
inline uint32_t character_name(uint8_t* rdram, int32_t character) {
    return read(rdram, character_entry_at(character), character_entry::name);
}

// Block `n` of a file whose header is a table of offsets from its start.
inline uint32_t file_block(uint8_t* rdram, uint32_t file, uint32_t n) { return file + read_u32(rdram, file + 4 * n); }

// What a file needs: the header's offsets, and for some blocks a count word
// whose records must fit behind it.
enum class FileLayout { character_data, extra_data };

// The data of the file `name` (a guest string) loaded under `tag`. A missing
// file, or one whose header points outside it, ends the game with a line
// naming the file and the character.
uint32_t require_character_file(uint8_t* rdram, morvex_context* ctx, uint32_t name, uint16_t tag, int32_t character,
                                FileLayout layout);

} // namespace quellmar::fighting
