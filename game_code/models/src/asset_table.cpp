// The asset table: 256 entries of loaded files, looked up by name and folder
// tag, freed by tag or type, compacted so the live entries stand at the
// front, and the movable heap blocks (memory slots) that hold their data.

#include <algorithm>

#include "asset_loading.h"
#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

uint32_t live_count(uint8_t* rdram) { return std::min(read(rdram, loaded_asset_count), asset_capacity); }

// The slot's current block address (slots move with the heap's compaction).
uint32_t slot_block(uint8_t* rdram, int32_t slot) {
    return read(rdram, kernel::mem_slots.address + kernel::mem_slot::size * static_cast<uint32_t>(slot),
                kernel::mem_slot::block);
}

// The cleared state of an entry: no name, no slots, free.
void clear_entry(uint8_t* rdram, uint32_t entry) {
    write_u8(rdram, entry + asset_entry::name.offset, 0);
    write(rdram, entry, asset_entry::slot, -1);
    write(rdram, entry, asset_entry::slot2, -1);
    write(rdram, entry, asset_entry::flags, entry_free);
}

// The slot in `slot` (when there is one) freed, the field set to -1.
void give_back_slot(uint8_t* rdram, morvex_context* ctx, uint32_t entry, Field<int32_t> slot) {
    const int32_t index = read(rdram, entry, slot);
    if (index >= 0) {
        call_game(rdram, ctx, mem_free_slot, static_cast<uint32_t>(index));
    }
    write(rdram, entry, slot, -1);
}

bool is_free(uint8_t* rdram, uint32_t entry) { return (read(rdram, entry, asset_entry::flags) & entry_free) != 0; }

// Frees every entry whose 16-bit field equals `value`, then compacts.
void free_where(uint8_t* rdram, morvex_context* ctx, Field<uint16_t> field, uint16_t value) {
    const uint32_t count = live_count(rdram);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t entry = asset_entry_at(i);
        if (read(rdram, entry, field) == value) {
            call_game(rdram, ctx, asset_free, entry);
        }
    }
    call_game(rdram, ctx, assets_clear_unused);
}

// A new slot of `size` bytes into the entry's slot and data words; a failed
// allocation leaves the data word 0 (the slot, if one was handed out, is kept
// for asset_free to give back).
void allocate_block(uint8_t* rdram, morvex_context* ctx, uint32_t entry, uint32_t size, Field<int32_t> slot_field,
                    Field<uint32_t> data_field) {
    const int32_t slot = static_cast<int32_t>(call_game(rdram, ctx, mem_alloc_slot, size));
    write(rdram, entry, slot_field, slot);
    write(rdram, entry, data_field, slot < 0 ? 0 : slot_block(rdram, slot));
}

} // namespace

// asset_find(name, tag) -> the index of the first entry with that name
// (upper-cased in place first) and tag, or -1.
extern "C" void asset_find(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t name = a0(ctx);
    const uint16_t tag = static_cast<uint16_t>(a1(ctx));
    call_game(rdram, ctx, str_toupper, name);
    const uint32_t count = live_count(rdram);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t entry = asset_entry_at(i);
        if (call_game(rdram, ctx, str_compare, entry + asset_entry::name.offset, name) == 0 &&
            read(rdram, entry, asset_entry::tag) == tag) {
            return_s32(ctx, static_cast<int32_t>(i));
            return;
        }
    }
    return_s32(ctx, -1);
}

// asset_free(entry): both slots given back, the entry marked free until the
// next compaction.
extern "C" void asset_free(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = a0(ctx);
    write(rdram, entry, asset_entry::flags, entry_free);
    give_back_slot(rdram, ctx, entry, asset_entry::slot);
    give_back_slot(rdram, ctx, entry, asset_entry::slot2);
    write_u8(rdram, entry + asset_entry::name.offset, 0);
    write(rdram, entry, asset_entry::data, 0);
    write(rdram, entry, asset_entry::data2, 0);
}

// func_80026B04(entry): only the second slot is given back.
extern "C" void func_80026B04(uint8_t* rdram, morvex_context* ctx) {
    give_back_slot(rdram, ctx, a0(ctx), asset_entry::slot2);
}

// assets_clear_unused(): live entries packed at the front, in their order.
extern "C" void assets_clear_unused(uint8_t* rdram, morvex_context*) {
    const uint32_t count = live_count(rdram);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t entry = asset_entry_at(i);
        if (!is_free(rdram, entry)) {
            kept++;
            continue;
        }
        uint32_t next = i + 1;
        while (next < count && is_free(rdram, asset_entry_at(next))) {
            next++;
        }
        if (next == count) {
            clear_entry(rdram, entry);
            break;
        }
        const uint32_t source = asset_entry_at(next);
        for (uint32_t b = 0; b < asset_entry::size; b += 4) {
            write_u32(rdram, entry + b, read_u32(rdram, source + b));
        }
        clear_entry(rdram, source);
        kept++;
    }
    write(rdram, loaded_asset_count, kept);
}

// func_8002630C(tag): every asset of the tag freed, then the table compacted.
extern "C" void func_8002630C(uint8_t* rdram, morvex_context* ctx) {
    free_where(rdram, ctx, asset_entry::tag, static_cast<uint16_t>(a0(ctx)));
}

// func_80026418(type): the same by file type.
extern "C" void func_80026418(uint8_t* rdram, morvex_context* ctx) {
    free_where(rdram, ctx, asset_entry::type, static_cast<uint16_t>(a0(ctx)));
}

// func_800263A8(): every asset freed, then the table compacted.
extern "C" void func_800263A8(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t count = live_count(rdram);
    for (uint32_t i = 0; i < count; i++) {
        call_game(rdram, ctx, asset_free, asset_entry_at(i));
    }
    call_game(rdram, ctx, assets_clear_unused);
}

// func_80026250(): every live entry's data words from its slots again, after
// the heap moved the blocks.
extern "C" void func_80026250(uint8_t* rdram, morvex_context*) {
    const uint32_t count = live_count(rdram);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t entry = asset_entry_at(i);
        const int32_t slot = read(rdram, entry, asset_entry::slot);
        const int32_t slot2 = read(rdram, entry, asset_entry::slot2);
        if (slot >= 0) {
            write(rdram, entry, asset_entry::data, slot_block(rdram, slot));
        }
        if (slot2 >= 0) {
            write(rdram, entry, asset_entry::data2, slot_block(rdram, slot2));
        }
    }
}

// func_80025E6C(): the table emptied (all 256 entries, whatever the count).
extern "C" void func_80025E6C(uint8_t* rdram, morvex_context*) {
    write(rdram, loaded_asset_count, 0);
    for (uint32_t i = 0; i < asset_capacity; i++) {
        clear_entry(rdram, asset_entry_at(i));
    }
}

// func_80025EDC(memory, size): the directory buffer and, after it, the
// compressed-input buffer in the loader's work memory.
extern "C" void func_80025EDC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t memory = a0(ctx);
    const uint32_t size = a1(ctx);
    write(rdram, loader_memory, memory);
    write(rdram, directory_buffer, memory);
    write(rdram, directory_size, directory_block_bytes);
    write(rdram, input_buffer, memory + directory_block_bytes);
    write(rdram, input_buffer_size, size - directory_block_bytes);
}

// func_80026A94(entry, size): the entry's data in a new slot.
extern "C" void func_80026A94(uint8_t* rdram, morvex_context* ctx) {
    allocate_block(rdram, ctx, a0(ctx), a1(ctx), asset_entry::slot, asset_entry::data);
}

// func_80026B34(entry, size): the entry's second block in a new slot.
extern "C" void func_80026B34(uint8_t* rdram, morvex_context* ctx) {
    allocate_block(rdram, ctx, a0(ctx), a1(ctx), asset_entry::slot2, asset_entry::data2);
}

// func_80026AD4(entry): the first slot given back; the data word stays.
extern "C" void func_80026AD4(uint8_t* rdram, morvex_context* ctx) {
    give_back_slot(rdram, ctx, a0(ctx), asset_entry::slot);
}
