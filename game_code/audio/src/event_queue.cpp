// The time-ordered event queue: pending items each wait a delta after the one
// before them; free and pending items are two lists of one item array.

#include "audio_library.h"
#include "game_audio/functions.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

constexpr int32_t end_of_queue = 0x7FFFFFFF;
constexpr uint32_t event_bytes = 16;

uint32_t free_head(uint32_t queue) { return queue + event_queue::freeList.offset; }
uint32_t pending_head(uint32_t queue) { return queue + event_queue::allocList.offset; }

} // namespace

// alEvtqNew(queue, items, count): every item on the free list, the last of the
// array first.
extern "C" void alEvtqNew(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t queue = a0(ctx);
    const uint32_t items = a1(ctx);
    const int32_t count = static_cast<int32_t>(a2(ctx));
    for (uint32_t head : {free_head(queue), pending_head(queue)}) {
        write(rdram, head, audio_link::next, 0);
        write(rdram, head, audio_link::prev, 0);
    }
    write(rdram, queue, event_queue::eventCount, 0);
    for (int32_t i = 0; i < count; i++) {
        call_game(rdram, ctx, alLink, items + static_cast<uint32_t>(i) * event_item::size, free_head(queue));
    }
}

// alEvtqPostEvent(queue, event, delta): behind every pending event due at or
// before it; dropped without a word when no item is free.
extern "C" void alEvtqPostEvent(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t queue = a0(ctx);
    const uint32_t event = a1(ctx);
    int32_t delta = static_cast<int32_t>(a2(ctx));
    MaskedInterrupts masked(rdram, ctx);
    const uint32_t item = read(rdram, free_head(queue), audio_link::next);
    if (item == 0) {
        return;
    }
    call_game(rdram, ctx, alUnlink, item);
    call_game(rdram, ctx, alCopy, event, item + event_item::evt.offset, event_bytes);
    const bool at_end = delta == end_of_queue;
    uint32_t prev = pending_head(queue);
    for (uint32_t pending = read(rdram, prev, audio_link::next); pending != 0;
         pending = read(rdram, pending, audio_link::next)) {
        const int32_t pending_delta = read(rdram, pending, event_item::delta);
        if (delta < pending_delta) {
            write(rdram, item, event_item::delta, delta);
            write(rdram, pending, event_item::delta, pending_delta - delta);
            call_game(rdram, ctx, alLink, item, prev);
            return;
        }
        delta -= pending_delta;
        prev = pending;
    }
    write(rdram, item, event_item::delta, at_end ? 0 : delta);
    call_game(rdram, ctx, alLink, item, prev);
}

// alEvtqNextEvent(queue, event): the first pending event and its delta, or
// type -1 and 0 when nothing is pending.
extern "C" void alEvtqNextEvent(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t queue = a0(ctx);
    const uint32_t event = a1(ctx);
    MaskedInterrupts masked(rdram, ctx);
    const uint32_t item = read(rdram, pending_head(queue), audio_link::next);
    if (item == 0) {
        write(rdram, event, audio_event::type, -1);
        return_u32(ctx, 0);
        return;
    }
    call_game(rdram, ctx, alUnlink, item);
    call_game(rdram, ctx, alCopy, item + event_item::evt.offset, event, event_bytes);
    call_game(rdram, ctx, alLink, item, free_head(queue));
    return_s32(ctx, read(rdram, item, event_item::delta));
}

// alEvtqFlush(queue): every pending item back to the free list.
extern "C" void alEvtqFlush(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t queue = a0(ctx);
    MaskedInterrupts masked(rdram, ctx);
    uint32_t item = read(rdram, pending_head(queue), audio_link::next);
    while (item != 0) {
        const uint32_t next = read(rdram, item, audio_link::next);
        call_game(rdram, ctx, alUnlink, item);
        call_game(rdram, ctx, alLink, item, free_head(queue));
        item = next;
    }
}

// alEvtqFlushType(queue, type): the pending events of one type go back to the
// free list; their deltas pass to their successors, so the others keep their
// times.
extern "C" void alEvtqFlushType(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t queue = a0(ctx);
    const int16_t type = static_cast<int16_t>(a1(ctx));
    MaskedInterrupts masked(rdram, ctx);
    uint32_t item = read(rdram, pending_head(queue), audio_link::next);
    while (item != 0) {
        const uint32_t next = read(rdram, item, audio_link::next);
        if (read(rdram, event_of(item), audio_event::type) == type) {
            remove_pending_item(rdram, ctx, queue, item);
        }
        item = next;
    }
}

namespace quellmar::audio {

void post_audio_event(uint8_t* rdram, morvex_context* ctx, uint32_t queue, int16_t type, uint32_t w1, uint32_t w2,
                      uint32_t w3, int32_t delta) {
    GuestFrame frame(ctx, 0x28);
    const uint32_t evt = frame.local(0x18);
    write(rdram, evt, audio_event::type, type);
    write_u32(rdram, evt + 0x04, w1);
    write_u32(rdram, evt + 0x08, w2);
    write_u32(rdram, evt + 0x0C, w3);
    call_game(rdram, ctx, alEvtqPostEvent, queue, evt, delta);
}

void remove_pending_item(uint8_t* rdram, morvex_context* ctx, uint32_t queue, uint32_t item) {
    const uint32_t next = read(rdram, item, audio_link::next);
    if (next != 0) {
        write(rdram, next, event_item::delta,
              read(rdram, next, event_item::delta) + read(rdram, item, event_item::delta));
    }
    call_game(rdram, ctx, alUnlink, item);
    call_game(rdram, ctx, alLink, item, free_head(queue));
}

} // namespace quellmar::audio
