#pragma once
// Folder paths and asset names put together on the guest stack with the
// game's own string routines. The game builds them in fixed frames without a
// bound; these buffers are sized for what they receive.

#include <cstdint>
#include <initializer_list>

#include "game_common/call.h"
#include "game_common/guest_strings.h"

namespace quellmar::modes {

// Length of the pieces joined.
uint32_t joined_length(uint8_t* rdram, std::initializer_list<uint32_t> pieces);

class GuestText {
public:
    // Room for `characters` characters and the terminator; starts empty.
    GuestText(uint8_t* rdram, morvex_context* ctx, uint32_t characters);
    GuestText(const GuestText&) = delete;
    GuestText& operator=(const GuestText&) = delete;

    uint32_t address() const { return frame_.local(home_words); }
    // The first piece copied (str_copy), the others appended (str_concat).
    void assemble(std::initializer_list<uint32_t> pieces);

private:
    static constexpr uint32_t home_words = 0x10;
    uint8_t* rdram_;
    morvex_context* ctx_;
    GuestFrame frame_;
};

// The name string of a character (character table entry +4).
uint32_t character_name(uint8_t* rdram, int32_t character);

} // namespace quellmar::modes
