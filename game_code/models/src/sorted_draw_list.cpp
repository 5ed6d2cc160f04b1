// The frame's sorted draw list (largest depth key first): a model's entries,
// already in that order, merged in after the entries of earlier models.

#include "game_common/call.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;

// func_80037788 (first entry, entry count): an entry goes before a listed one
// only when its key is greater, so at equal keys the older entries come first.
extern "C" void func_80037788(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entries = a0(ctx);
    const uint32_t count = a1(ctx);
    uint32_t link = kernel::draw_list.address; // the word that names the next entry
    uint32_t listed = read(rdram, kernel::draw_list);
    uint32_t taken = 0;
    while (listed != 0 && taken < count) {
        const uint32_t entry = entries + draw_entry::size * taken;
        if (read(rdram, entry, draw_entry::key) > read(rdram, listed, draw_entry::key)) {
            write_u32(rdram, link, entry);
            link = entry + draw_entry::next.offset;
            taken++;
        } else {
            write_u32(rdram, link, listed);
            link = listed + draw_entry::next.offset;
            listed = read(rdram, listed, draw_entry::next);
        }
    }
    if (taken == count) {
        write_u32(rdram, link, listed);
        return;
    }
    for (; taken < count; taken++) {
        const uint32_t entry = entries + draw_entry::size * taken;
        write_u32(rdram, link, entry);
        link = entry + draw_entry::next.offset;
    }
    write_u32(rdram, link, 0);
}
