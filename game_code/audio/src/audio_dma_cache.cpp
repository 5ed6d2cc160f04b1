// The synthesizer's sample fetches: data already in RAM is used in place;
// cartridge data is read into eight 128-byte RAM windows, which serve every
// request that ends inside them and are given back two frames after their
// last use.

#include "audio_service.h"
#include "game_audio/functions.h"
#include "morvex/pi.h"
#include "morvex_abi/ultra.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

constexpr uint32_t window_bytes = 128;
constexpr uint32_t pi_request_bytes = 20;
constexpr uint32_t pi_read = 0;

uint32_t state() { return dma_state.address; }
uint32_t first_used(uint8_t* rdram) { return read(rdram, state(), audio_dma_state::first_used); }
uint32_t first_free(uint8_t* rdram) { return read(rdram, state(), audio_dma_state::first_free); }

uint32_t physical(uint8_t* rdram, morvex_context* ctx, uint32_t address) {
    return call_game(rdram, ctx, osVirtualToPhysical_morvex, address);
}

// The last used window starting at or before `address` (the used list is
// sorted by start), or 0; a hit when that window holds all `length` bytes.
struct Search {
    uint32_t last = 0;
    bool hit = false;
};

Search search(uint8_t* rdram, uint32_t address, uint32_t length) {
    Search found;
    for (uint32_t w = first_used(rdram); w != 0; w = read(rdram, w, audio_link::next)) {
        const uint32_t start = read(rdram, w, audio_dma_buffer::start);
        if (address < start) {
            break;
        }
        found.last = w;
        if (static_cast<int32_t>(start + window_bytes) >= static_cast<int32_t>(address + length)) {
            found.hit = true;
            break;
        }
    }
    return found;
}

// Takes a window out of the used list.
void unlink_used(uint8_t* rdram, morvex_context* ctx, uint32_t w) {
    if (w == first_used(rdram)) {
        write(rdram, state(), audio_dma_state::first_used, read(rdram, w, audio_link::next));
    }
    call_game(rdram, ctx, alUnlink, w);
}

void give_back(uint8_t* rdram, morvex_context* ctx, uint32_t w) {
    unlink_used(rdram, ctx, w);
    if (const uint32_t free_head = first_free(rdram); free_head != 0) {
        call_game(rdram, ctx, alLink, w, free_head);
    } else {
        write(rdram, state(), audio_dma_state::first_free, w);
        write(rdram, w, audio_link::next, 0);
        write(rdram, w, audio_link::prev, 0);
    }
}

// With every window in use (more cartridge data in three frames than the
// windows hold), the one used longest ago is taken for the new data.
void free_oldest(uint8_t* rdram, morvex_context* ctx) {
    uint32_t oldest = first_used(rdram);
    for (uint32_t w = oldest; w != 0; w = read(rdram, w, audio_link::next)) {
        if (read(rdram, w, audio_dma_buffer::last_frame) < read(rdram, oldest, audio_dma_buffer::last_frame)) {
            oldest = w;
        }
    }
    give_back(rdram, ctx, oldest);
}

// A window for data from `start`, placed in the used list behind `last` (at
// its head when 0), which keeps the list sorted.
uint32_t take_window(uint8_t* rdram, morvex_context* ctx, uint32_t last) {
    const uint32_t w = first_free(rdram);
    write(rdram, state(), audio_dma_state::first_free, read(rdram, w, audio_link::next));
    call_game(rdram, ctx, alUnlink, w);
    if (last != 0) {
        call_game(rdram, ctx, alLink, w, last);
    } else {
        const uint32_t head = first_used(rdram);
        write(rdram, w, audio_link::next, head);
        write(rdram, w, audio_link::prev, 0);
        if (head != 0) {
            write(rdram, head, audio_link::prev, w);
        }
        write(rdram, state(), audio_dma_state::first_used, w);
    }
    return w;
}

} // namespace

// audio_dma(address, length, state word): v0 = the physical address where the
// bytes can be read. A cartridge read is always one whole window.
extern "C" void audio_dma(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t address = a0(ctx);
    const uint32_t length = a1(ctx);
    if ((address & 0x80000000u) != 0) {
        return_u32(ctx, physical(rdram, ctx, address));
        return;
    }
    Search found = search(rdram, address, length);
    if (found.hit) {
        write(rdram, found.last, audio_dma_buffer::last_frame, read(rdram, audio_frame_count));
        const uint32_t data = read(rdram, found.last, audio_dma_buffer::data);
        return_u32(ctx, physical(rdram, ctx, data + (address - read(rdram, found.last, audio_dma_buffer::start))));
        return;
    }
    if (first_free(rdram) == 0) {
        free_oldest(rdram, ctx);
        found = search(rdram, address, length);
    }
    const uint32_t w = take_window(rdram, ctx, found.last);
    const uint32_t odd = address & 1;
    write(rdram, w, audio_dma_buffer::start, address - odd);
    write(rdram, w, audio_dma_buffer::last_frame, read(rdram, audio_frame_count));
    const uint32_t data = read(rdram, w, audio_dma_buffer::data);
    call_game(rdram, ctx, osInvalDCache_morvex, data, length);

    const uint32_t n = read(rdram, dma_count);
    write(rdram, dma_count, n + 1);
    {
        GuestFrame frame(ctx, 0x20);
        CallArguments(rdram, ctx)
            .u32(dma_io_messages.address + pi_request_bytes * n)
            .u32(0)
            .u32(pi_read)
            .u32(address - odd)
            .u32(data)
            .u32(window_bytes)
            .u32(dma_queue.address);
        osPiStartDma_morvex(rdram, ctx);
    }
    return_u32(ctx, physical(rdram, ctx, data) + odd);
}

// audio_dmanew(&state word): the DMA factory of every load filter; the
// windows are all free the first time after a rebuild.
extern "C" void audio_dmanew(uint8_t* rdram, morvex_context* ctx) {
    if (read(rdram, state(), audio_dma_state::initialised) == 0) {
        write(rdram, state(), audio_dma_state::first_used, 0);
        write(rdram, state(), audio_dma_state::first_free, dma_windows.address);
        write(rdram, state(), audio_dma_state::initialised, 1);
    }
    write_u32(rdram, a0(ctx), state());
    return_u32(ctx, address_of::audio_dma);
}

// The frame's DMA completions are collected; windows not used in this frame
// or the one before go back to the free list; the frame count advances.
extern "C" void handle_audio_dma_complete(uint8_t* rdram, morvex_context* ctx) {
    for (uint32_t i = 0; i < read(rdram, dma_count); i++) {
        call_game(rdram, ctx, osRecvMesg_morvex, dma_queue.address, 0, morvex::ultra::mesg_noblock);
    }
    const uint32_t frame = read(rdram, audio_frame_count);
    uint32_t w = first_used(rdram);
    while (w != 0) {
        const uint32_t next = read(rdram, w, audio_link::next);
        if (read(rdram, w, audio_dma_buffer::last_frame) + 1 < frame) {
            give_back(rdram, ctx, w);
        }
        w = next;
    }
    write(rdram, dma_count, 0);
    write(rdram, audio_frame_count, frame + 1);
}
