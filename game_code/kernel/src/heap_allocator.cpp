// The game heap: one region between the z-buffer and the framebuffers, carved
// best-fit from the top of free chunks, with merging of free neighbours put off
// until an allocation fails.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "heap_layout.h"

using namespace quellmar;
using namespace quellmar::kernel;

// Makes the whole region one free chunk from heap_start to heap_end_of(start), the only entry on
// the free list. free_bytes then equals that chunk's end minus its start minus one header.
extern "C" void initialize_memory_heap(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t start = read(rdram, heap_start);
    write(rdram, start, heap_chunk::flags, chunk_free);
    write(rdram, start, heap_chunk::end, heap_end_of(start));
    write(rdram, start, heap_chunk::next, 0);
    write(rdram, start, heap_chunk::prev, 0);
    write(rdram, start, heap_chunk::magic, chunk_magic);
    write(rdram, free_list, start);
    write(rdram, used_bytes, 0);
    write(rdram, free_bytes, call_game(rdram, ctx, heap_get_free_mem, start));
}

extern "C" void do_mem_alloc(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t size = a0(ctx);
    for (;;) {
        write(rdram, used_bytes, read(rdram, used_bytes) + size);
        write(rdram, free_bytes, call_game(rdram, ctx, heap_get_free_mem, read(rdram, free_list)));
        // A request of 0 bytes returns 0.
        if (size == 0) {
            return_u32(ctx, 0);
            return;
        }
        // Rounds up to a multiple of 16: 20 becomes 32, and 32 stays 32.
        const uint32_t need = (size + 15) & ~15u;

        // Best fit in list order: an exact fit ends the search; otherwise only a
        // chunk with room for the block and a new header qualifies, and the
        // smallest (first among equals) wins.
        uint32_t exact = 0;
        uint32_t best = 0;
        uint32_t best_size = 0;
        for (uint32_t chunk = read(rdram, free_list); chunk != 0; chunk = read(rdram, chunk, heap_chunk::next)) {
            const uint32_t usable = read(rdram, chunk, heap_chunk::end) - chunk - heap_chunk::size;
            if (usable == need) {
                exact = chunk;
                break;
            }
            // The comparison is strict. A chunk exactly one header larger than need is skipped,
            // because splitting it would leave a free chunk with zero usable bytes.
            if (need + heap_chunk::size < usable && (best == 0 || usable < best_size)) {
                best = chunk;
                best_size = usable;
            }
        }

        uint32_t header = 0;
        // An exact fit reuses the whole chunk: its free bit is cleared and it leaves the free
        // list.
        if (exact != 0) {
            header = exact;
            clear_bits(rdram, header, heap_chunk::flags, chunk_free);
            write(rdram, header, heap_chunk::magic, chunk_magic);
            call_game(rdram, ctx, heap_unlink, header);
        } else if (best != 0) {
            const uint32_t end = read(rdram, best, heap_chunk::end);
            // Carves the block from the top of the chosen chunk. With header size H, a chunk
            // ending at 0x2000 and need 0x40, the new header sits at 0x2000 - 0x40 - H, and the
            // free chunk's end moves down to that header.
            header = end - need - heap_chunk::size;
            write(rdram, header, heap_chunk::flags, 0);
            write(rdram, header, heap_chunk::end, end);
            write(rdram, header, heap_chunk::magic, chunk_magic);
            write(rdram, best, heap_chunk::end, header);
        }
        if (header != 0) {
            call_game(rdram, ctx, heap_link, header, used_list.address);
            // The caller receives the address just past the header.
            return_u32(ctx, header + heap_chunk::size);
            return;
        }
        // merge_needed is set only by mem_free. If nothing has been freed since the last merge,
        // merging cannot help, so the request fails with 0.
        if (read(rdram, merge_needed) == 0) {
            return_u32(ctx, 0);
            return;
        }
        call_game(rdram, ctx, heap_merge_chunks);
        write(rdram, used_bytes, read(rdram, used_bytes) - size);
    }
}

extern "C" void mem_alloc(uint8_t* rdram, morvex_context* ctx) {
    return_u32(ctx, call_game(rdram, ctx, do_mem_alloc, a0(ctx)));
}

extern "C" void mem_free(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t block = a0(ctx);
    // The header sits immediately below the block address the allocator returned.
    const uint32_t header = block - heap_chunk::size;
    // Subtracts the block's length measured from its header's end, which is the rounded size and
    // not the size the caller asked for.
    write(rdram, used_bytes, read(rdram, used_bytes) - (read(rdram, header, heap_chunk::end) - block));
    // Clearing the magic word means the header no longer carries the value that marks it valid.
    if (read(rdram, header, heap_chunk::magic) == chunk_magic) {
        write(rdram, header, heap_chunk::magic, 0);
    }
    // Moves the chunk from the used list to the head of the free list without merging.
    // merge_needed defers joining neighbours to the next allocation that finds no fit.
    call_game(rdram, ctx, heap_unlink, header);
    set_bits(rdram, header, heap_chunk::flags, chunk_free);
    call_game(rdram, ctx, heap_link, header, free_list.address);
    write(rdram, merge_needed, 1);
}
