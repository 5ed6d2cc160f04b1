/*
 * Adds up guest string lengths, builds text on the guest stack and reads a character's name word
 * from the character table. GuestText reserves a frame for the characters and terminator, then
 * assemble fills it with the game's copy and append routines; size it with joined_length first.
 */
#include "guest_text.h"

#include "mode_records.h"

namespace quellmar::modes {

uint32_t joined_length(uint8_t* rdram, std::initializer_list<uint32_t> pieces) {
    uint32_t length = 0;
    for (uint32_t piece : pieces) {
        length += guest_length(rdram, piece);
    }
    return length;
}

GuestText::GuestText(uint8_t* rdram, morvex_context* ctx, uint32_t characters)
    : rdram_(rdram), ctx_(ctx), frame_(ctx, home_words + characters + 1) {
    // Terminates at offset 0 so the text is empty and str_concat-ready even if assemble gets no
    // pieces.
    write_u8(rdram_, address(), 0);
}

void GuestText::assemble(std::initializer_list<uint32_t> pieces) {
    bool first = true;
    for (uint32_t piece : pieces) {
        call_game(rdram_, ctx_, first ? str_copy : str_concat, address(), piece);
        first = false;
    }
}

uint32_t character_name(uint8_t* rdram, int32_t character) {
    return read(rdram,
                fighting::character_table.address + fighting::character_entry::size * static_cast<uint32_t>(character),
                fighting::character_entry::name);
}

} // namespace quellmar::modes
