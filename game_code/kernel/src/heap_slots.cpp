// Movable-block slots and the compaction between modes: blocks held in slots
// survive, slid to the top of the heap in their order, and each owner learns
// the new address through its move callback.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "heap_layout.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

uint32_t slot_address(uint32_t index) { return mem_slots.address + index * mem_slot::size; }

} // namespace

extern "C" void mem_alloc_slot(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t size = a0(ctx);
    uint32_t index = read(rdram, slots_handed_out);
    if (index < slot_count) {
        write(rdram, slots_handed_out, index + 1);
    } else {
        for (index = 0; index < slot_count; index++) {
            if ((read(rdram, slot_address(index), mem_slot::flags) & 1) != 0) {
                break;
            }
        }
        if (index == slot_count) {
            return_s32(ctx, -1);
            return;
        }
    }
    // A full heap still gives the slot, with no block.
    const uint32_t block = call_game(rdram, ctx, do_mem_alloc, size);
    const uint32_t slot = slot_address(index);
    write(rdram, slot, mem_slot::block, block);
    write(rdram, slot, mem_slot::flags, 0);
    write(rdram, slot, mem_slot::callback, 0);
    return_u32(ctx, index);
}

extern "C" void mem_free_slot(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t slot = slot_address(a0(ctx));
    const uint32_t block = read(rdram, slot, mem_slot::block);
    // A slot handed out while the heap was full has no block; freeing "block 0"
    // would read a header below address 0.
    if (block != 0) {
        call_game(rdram, ctx, mem_free, block);
    }
    write(rdram, slot, mem_slot::flags, 1);
    write(rdram, slot, mem_slot::callback, 0);
}

extern "C" void heap_set_move_callback(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t slot = slot_address(a0(ctx));
    write(rdram, slot, mem_slot::callback, a1(ctx));
    write(rdram, slot, mem_slot::argument, a2(ctx));
}

extern "C" void reset_and_compact_heap(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t start = read(rdram, heap_start);
    write(rdram, used_bytes, 0);
    write(rdram, free_list, start);
    write(rdram, start, heap_chunk::flags, chunk_free);
    write(rdram, start, heap_chunk::next, 0);
    write(rdram, start, heap_chunk::prev, 0);
    write(rdram, start, heap_chunk::magic, chunk_magic);
    write(rdram, used_list, 0);

    uint32_t top = heap_end_of(start);
    for (;;) {
        // The slot block highest below top (lowest index among equals). Slots
        // without a block (never handed out, or given out on a full heap) hold
        // nothing to keep.
        uint32_t chosen = slot_count;
        uint32_t chosen_block = 0;
        for (uint32_t index = 0; index < slot_count; index++) {
            const uint32_t slot = slot_address(index);
            const uint32_t block = read(rdram, slot, mem_slot::block);
            if ((read(rdram, slot, mem_slot::flags) & 1) == 0 && block != 0 && block < top &&
                (chosen == slot_count || block > chosen_block)) {
                chosen = index;
                chosen_block = block;
            }
        }
        if (chosen == slot_count) {
            break;
        }
        const uint32_t slot = slot_address(chosen);
        const uint32_t old_block = chosen_block;
        const uint32_t old_end = read(rdram, old_block - heap_chunk::size, heap_chunk::end);
        const uint32_t size = old_end - old_block;

        uint32_t header;
        uint32_t new_block;
        if (old_end == top) {
            new_block = old_block;
            header = old_block - heap_chunk::size;
            write(rdram, header, heap_chunk::next, 0);
            write(rdram, header, heap_chunk::prev, 0);
        } else {
            new_block = top - size;
            header = new_block - heap_chunk::size;
            call_game(rdram, ctx, mem_move, new_block, old_block, size);
            write(rdram, header, heap_chunk::flags, 0);
            write(rdram, header, heap_chunk::end, top);
            write(rdram, header, heap_chunk::next, 0);
            write(rdram, header, heap_chunk::prev, 0);
            write(rdram, header, heap_chunk::magic, chunk_magic);
        }
        write(rdram, used_bytes, read(rdram, used_bytes) + size);
        call_game(rdram, ctx, heap_link, header, used_list.address);

        const uint32_t callback = read(rdram, slot, mem_slot::callback);
        if (callback != 0) {
            CallArguments(rdram, ctx).u32(new_block).u32(old_block).u32(read(rdram, slot, mem_slot::argument));
            call_function(rdram, ctx, callback);
        }
        write(rdram, slot, mem_slot::block, new_block);
        top = header;
    }
    write(rdram, start, heap_chunk::end, top);
    write(rdram, free_bytes, call_game(rdram, ctx, heap_get_free_mem, read(rdram, free_list)));
}
