/*
 * Builds a string in guest memory, in a stack frame sized to hold every piece. frame_bytes adds up
 * the lengths of the initial and `later` pieces plus one terminator byte, rounds the total up to 8
 * and adds the argument home area. The constructor then copies the first piece with the game's
 * str_copy and concatenates the rest. cut and append work on that buffer in place, and append
 * relies on the room reserved for the `later` pieces.
 */
#include "guest_names.h"

#include "game_models/functions.h"

namespace quellmar::fighting {

namespace {

constexpr uint32_t frame_home = 0x10; // the home words of a call's arguments

uint32_t frame_bytes(uint8_t* rdram, std::initializer_list<uint32_t> pieces, std::initializer_list<uint32_t> later) {
    uint32_t length = 1;
    for (const auto& list : {pieces, later}) {
        for (uint32_t piece : list) {
            length += guest_length(rdram, piece);
        }
    }
    // For example, pieces of lengths 3 and 5 give 9 bytes, which round up to 16, so the frame is
    // 0x10 + 16 = 0x20 bytes.
    return frame_home + ((length + 7u) & ~7u);
}

} // namespace

std::string guest_text(uint8_t* rdram, uint32_t text) {
    std::string out;
    for (uint32_t i = 0, n = guest_length(rdram, text); i < n; i++) {
        out.push_back(static_cast<char>(read_u8(rdram, text + i)));
    }
    return out;
}

GuestName::GuestName(uint8_t* rdram, morvex_context* ctx, std::initializer_list<uint32_t> pieces,
                     std::initializer_list<uint32_t> later)
    : rdram_(rdram), ctx_(ctx), frame_(ctx, frame_bytes(rdram, pieces, later)), buffer_(frame_.local(frame_home)) {
    bool first = true;
    for (uint32_t piece : pieces) {
        call_game(rdram, ctx, first ? str_copy : str_concat, buffer_, piece);
        first = false;
    }
}

void GuestName::cut(uint32_t count) {
    if (guest_length(rdram_, buffer_) > count) {
        write_u8(rdram_, buffer_ + count, 0);
    }
}

void GuestName::append(uint32_t piece) { call_game(rdram_, ctx_, str_concat, buffer_, piece); }

} // namespace quellmar::fighting
