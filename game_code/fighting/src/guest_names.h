#pragma once
// Names built on the guest stack from the game's strings with its own string
// routines, in a frame sized for the pieces (the game builds them in fixed
// frames without a bound).

#include <cstdint>
#include <initializer_list>
#include <string>

#include "game_common/call.h"
#include "game_common/guest_strings.h"

namespace quellmar::fighting {

// A guest string as host text (for messages).
std::string guest_text(uint8_t* rdram, uint32_t text);

class GuestName {
public:
    // The first piece copied, the others appended (str_copy, str_concat); the
    // frame also has room for the `later` pieces.
    GuestName(uint8_t* rdram, morvex_context* ctx, std::initializer_list<uint32_t> pieces,
              std::initializer_list<uint32_t> later = {});
    GuestName(const GuestName&) = delete;
    GuestName& operator=(const GuestName&) = delete;

    uint32_t address() const { return buffer_; }
    // Keeps the first `count` characters.
    void cut(uint32_t count);
    void append(uint32_t piece);

private:
    uint8_t* rdram_;
    morvex_context* ctx_;
    GuestFrame frame_;
    uint32_t buffer_;
};

} // namespace quellmar::fighting
