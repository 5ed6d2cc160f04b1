// The audio library's doubly linked list node, and the byte copy its event
// queue and loader use.

#include "audio_library.h"
#include "game_audio/functions.h"

using namespace quellmar;
using namespace quellmar::audio;

// alLink(node, after): node goes right behind `after`.
extern "C" void alLink(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t node = a0(ctx);
    const uint32_t after = a1(ctx);
    const uint32_t next = read(rdram, after, audio_link::next);
    write(rdram, node, audio_link::prev, after);
    write(rdram, node, audio_link::next, next);
    if (next != 0) {
        write(rdram, next, audio_link::prev, node);
    }
    write(rdram, after, audio_link::next, node);
}

// alUnlink(node): the neighbours are joined; the node keeps its own links.
extern "C" void alUnlink(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t node = a0(ctx);
    const uint32_t next = read(rdram, node, audio_link::next);
    const uint32_t prev = read(rdram, node, audio_link::prev);
    if (next != 0) {
        write(rdram, next, audio_link::prev, prev);
    }
    if (prev != 0) {
        write(rdram, prev, audio_link::next, next);
    }
}

// alCopy(source, destination, length): byte by byte, ascending; the len mod 4
// leading bytes first, then groups of four.
extern "C" void alCopy(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t source = a0(ctx);
    const uint32_t destination = a1(ctx);
    const int32_t length = static_cast<int32_t>(a2(ctx));
    for (int32_t i = 0; i < length; i++) {
        write_u8(rdram, destination + static_cast<uint32_t>(i), read_u8(rdram, source + static_cast<uint32_t>(i)));
    }
}

// alFilterNew(filter, pull, set_param, type): the header of every filter.
extern "C" void alFilterNew(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t filter = a0(ctx);
    write(rdram, filter, audio_filter::source, 0);
    write(rdram, filter, audio_filter::pull, a1(ctx));
    write(rdram, filter, audio_filter::set_param, a2(ctx));
    write(rdram, filter, audio_filter::reserved0, 0);
    write(rdram, filter, audio_filter::reserved1, 0);
    write(rdram, filter, audio_filter::type, static_cast<int32_t>(a3(ctx)));
}
