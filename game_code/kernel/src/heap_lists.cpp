// The heap's two chunk lists (free and used): doubly linked through the chunk
// headers in insertion order, plus the merge of free neighbours.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "heap_layout.h"

using namespace quellmar;
using namespace quellmar::kernel;

extern "C" void heap_get_free_mem(uint8_t* rdram, morvex_context* ctx) {
    uint32_t total = 0;
    for (uint32_t chunk = a0(ctx); chunk != 0; chunk = read(rdram, chunk, heap_chunk::next)) {
        total += read(rdram, chunk, heap_chunk::end) - chunk - heap_chunk::size;
    }
    return_u32(ctx, total);
}

// heap_link(header, address of a list head): insert at the head.
extern "C" void heap_link(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t header = a0(ctx);
    const uint32_t head = a1(ctx);
    const uint32_t old = read_u32(rdram, head);
    write(rdram, header, heap_chunk::next, old);
    if (old != 0) {
        write(rdram, old, heap_chunk::prev, header);
    }
    write(rdram, header, heap_chunk::prev, 0);
    write_u32(rdram, head, header);
}

// heap_unlink(header): out of whichever list it heads or lies in.
extern "C" void heap_unlink(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t header = a0(ctx);
    const uint32_t next = read(rdram, header, heap_chunk::next);
    const uint32_t prev = read(rdram, header, heap_chunk::prev);
    if (read(rdram, free_list) == header) {
        write(rdram, free_list, next);
    }
    if (read(rdram, used_list) == header) {
        write(rdram, used_list, next);
    }
    if (prev != 0) {
        write(rdram, prev, heap_chunk::next, next);
    }
    if (next != 0) {
        write(rdram, next, heap_chunk::prev, prev);
    }
    write(rdram, header, heap_chunk::next, 0);
    write(rdram, header, heap_chunk::prev, 0);
}

// Joins every free chunk to a free chunk that ends where it starts, starting
// over after each join, until a whole walk joins nothing.
extern "C" void heap_merge_chunks(uint8_t* rdram, morvex_context* ctx) {
    write(rdram, free_bytes, call_game(rdram, ctx, heap_get_free_mem, read(rdram, free_list)));
    write(rdram, merge_needed, 0);
    bool joined = true;
    while (joined) {
        joined = false;
        for (uint32_t chunk = read(rdram, free_list); chunk != 0 && !joined;
             chunk = read(rdram, chunk, heap_chunk::next)) {
            for (uint32_t below = read(rdram, free_list); below != 0; below = read(rdram, below, heap_chunk::next)) {
                if (read(rdram, below, heap_chunk::end) == chunk) {
                    write(rdram, below, heap_chunk::end, read(rdram, chunk, heap_chunk::end));
                    call_game(rdram, ctx, heap_unlink, chunk);
                    joined = true;
                    break;
                }
            }
        }
    }
}

// heap_add_free_chunk(header, end): a new free chunk on the free list.
extern "C" void heap_add_free_chunk(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t header = a0(ctx);
    const uint32_t end = a1(ctx);
    write(rdram, header, heap_chunk::flags, chunk_free);
    write(rdram, header, heap_chunk::end, end);
    write(rdram, header, heap_chunk::magic, chunk_magic);
    call_game(rdram, ctx, heap_link, header, free_list.address);
}

// 1 when every chunk on the used list carries the magic word.
extern "C" void heap_check(uint8_t* rdram, morvex_context* ctx) {
    for (uint32_t chunk = read(rdram, used_list); chunk != 0; chunk = read(rdram, chunk, heap_chunk::next)) {
        if (read(rdram, chunk, heap_chunk::magic) != chunk_magic) {
            return_u32(ctx, 0);
            return;
        }
    }
    return_u32(ctx, 1);
}
