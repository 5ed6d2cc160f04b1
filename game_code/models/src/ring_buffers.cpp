// Rings of four three-word points: the oldest entry is dropped when a push
// finds the ring full.

#include "game_common/call.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr uint32_t entry_bytes = 16;
constexpr uint32_t point_words = 3;

} // namespace

// ring_buffer_init(ring, mask): empty, indices 0.
extern "C" void ring_buffer_init(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t ring = a0(ctx);
    write(rdram, ring, ring_buffer::read_index, 0);
    write(rdram, ring, ring_buffer::write_index, 0);
    write(rdram, ring, ring_buffer::count, 0);
    write(rdram, ring, ring_buffer::mask, static_cast<int32_t>(a1(ctx)));
}

// ring_buffer_push(ring, point): the three words become the newest entry; a
// full ring (write index back at the read index) loses its oldest one.
extern "C" void ring_buffer_push(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t ring = a0(ctx);
    const uint32_t point = a1(ctx);
    const int32_t count = read(rdram, ring, ring_buffer::count);
    const int32_t write_index = read(rdram, ring, ring_buffer::write_index);
    const int32_t mask = read(rdram, ring, ring_buffer::mask);
    if (count == 0) {
        write(rdram, ring, ring_buffer::count, 1);
    } else if (write_index == read(rdram, ring, ring_buffer::read_index)) {
        write(rdram, ring, ring_buffer::read_index, (write_index + 1) & mask);
    } else {
        write(rdram, ring, ring_buffer::count, count + 1);
    }
    const uint32_t entry = ring + entry_bytes * static_cast<uint32_t>(write_index & mask);
    for (uint32_t i = 0; i < point_words; i++) {
        write_u32(rdram, entry + 4 * i, read_u32(rdram, point + 4 * i));
    }
    write(rdram, ring, ring_buffer::write_index, (write_index + 1) & mask);
}

// ring_buffer_pop(ring, out): the address of the oldest entry into *out. An
// empty ring hands out the entry before the read index again and returns 0
// in v0; otherwise v0 is left as the caller had it.
extern "C" void ring_buffer_pop(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t ring = a0(ctx);
    const uint32_t out = a1(ctx);
    const int32_t read_index = read(rdram, ring, ring_buffer::read_index);
    const int32_t mask = read(rdram, ring, ring_buffer::mask);
    const int32_t count = read(rdram, ring, ring_buffer::count);
    if (count <= 0) {
        write_u32(rdram, out, ring + entry_bytes * static_cast<uint32_t>((read_index - 1) & mask));
        return_u32(ctx, 0);
        return;
    }
    write_u32(rdram, out, ring + entry_bytes * static_cast<uint32_t>(read_index & mask));
    write(rdram, ring, ring_buffer::read_index, (read_index + 1) & mask);
    write(rdram, ring, ring_buffer::count, count - 1);
}
