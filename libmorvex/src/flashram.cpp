/*
 * Implements the FlashRAM save calls over a 0x20000-byte region of save memory addressed by page.
 * A write takes two calls in order. osFlashWriteBuffer copies one page from guest memory into a
 * static staging buffer, then osFlashWriteArray commits that buffer to a chosen page. Erases fill
 * with 0xFF. Completion messages go to the guest's queue with the PI source. Status, ID and
 * erase-end queries return fixed values.
 */
#include <cstring>

#include "morvex/save_memory.h"
#include "morvex/save_routines.h"
#include "morvex_abi/o32.h"
#include "tessavarine/error_handling.h"
#include "tessavarine/message_queue.h"

namespace morvex {
namespace {

constexpr uint32_t flashram_size = 0x20000;
// This is the index of the last page; pages 0 through this value are valid.
constexpr uint32_t flashram_last_page = flashram_size / flashram_page_size - 1;

// The page staged by osFlashWriteBuffer for osFlashWriteArray; game threads only.
uint8_t write_buffer[flashram_page_size];

void require_flashram() {
    if (!flashram_allowed()) {
        tessavarine::error_handling::message_box("Attempted to use FlashRAM saving with other save type");
        tessavarine::error_handling::quick_exit(__FILE__, __LINE__, __func__, 1);
    }
}

void post_completion(uint32_t queue) {
    tessavarine::enqueue_external_message_src(queue, 0, false, tessavarine::EventMessageSource::PI);
}

void erase_all(morvex_context* ctx) {
    require_flashram();
    return_s32(ctx, save_clear(0, flashram_size, 0xFF) ? 0 : -1);
}

void erase_sector(morvex_context* ctx) {
    require_flashram();
    uint32_t page = a0(ctx);
    // Out-of-range pages are rejected so the multiplication below stays inside the region.
    if (page > flashram_last_page) {
        return_s32(ctx, -1);
        return;
    }
    return_s32(ctx, save_clear(page * flashram_page_size, flashram_page_size, 0xFF) ? 0 : -1);
}

} // namespace
} // namespace morvex

using namespace morvex;

extern "C" {

void osFlashInit_morvex(uint8_t*, morvex_context* ctx) {
    require_flashram();
    // The handle is a fixed guest address, not one allocated per call.
    return_s32(ctx, static_cast<int32_t>(flashram_handle_address));
}

void osFlashReadStatus_morvex(uint8_t* rdram, morvex_context* ctx) {
    require_flashram();
    // The status byte is always reported as 0.
    write_u8(rdram, a0(ctx), 0);
}

void osFlashReadId_morvex(uint8_t* rdram, morvex_context* ctx) {
    require_flashram();
    write_u32(rdram, a0(ctx), 0x11118001u);
    write_u32(rdram, a1(ctx), 0x00C2001Eu);
}

void osFlashClearStatus_morvex(uint8_t*, morvex_context*) { require_flashram(); }

void osFlashChange_morvex(uint8_t*, morvex_context*) { require_flashram(); }

void osFlashAllErase_morvex(uint8_t*, morvex_context* ctx) { erase_all(ctx); }

void osFlashAllEraseThrough_morvex(uint8_t*, morvex_context* ctx) { erase_all(ctx); }

void osFlashSectorErase_morvex(uint8_t*, morvex_context* ctx) { erase_sector(ctx); }

void osFlashSectorEraseThrough_morvex(uint8_t*, morvex_context* ctx) { erase_sector(ctx); }

void osFlashCheckEraseEnd_morvex(uint8_t*, morvex_context* ctx) {
    require_flashram();
    return_s32(ctx, 0);
}

// The source address comes from a2. The completion is posted to the queue in a3 at once, because
// the copy finishes before the call returns.
void osFlashWriteBuffer_morvex(uint8_t* rdram, morvex_context* ctx) {
    require_flashram();
    uint32_t source = a2(ctx);
    for (uint32_t i = 0; i < flashram_page_size; i++) {
        write_buffer[i] = read_u8(rdram, source + i);
    }
    post_completion(a3(ctx));
    return_s32(ctx, 0);
}

void osFlashWriteArray_morvex(uint8_t*, morvex_context* ctx) {
    require_flashram();
    uint32_t page = a0(ctx);
    // The buffer is whatever the last osFlashWriteBuffer staged. An out-of-range page fails
    // without touching save memory.
    bool done =
        page <= flashram_last_page && save_write_ptr(write_buffer, page * flashram_page_size, flashram_page_size);
    return_s32(ctx, done ? 0 : -1);
}

void osFlashReadArray_morvex(uint8_t* rdram, morvex_context* ctx) {
    require_flashram();
    uint32_t page = a2(ctx);
    // The fifth and sixth arguments lie beyond the argument registers and are fetched by arg_u32.
    uint32_t count = arg_u32(rdram, ctx, 4);
    uint32_t queue = arg_u32(rdram, ctx, 5);
    // Page and count come from the game: bound them before multiplying.
    bool done = page <= flashram_last_page && count <= flashram_last_page + 1 - page &&
                save_read(rdram, static_cast<int32_t>(a3(ctx)), page * flashram_page_size, count * flashram_page_size);
    // The completion is posted either way, so a game waiting on it never hangs.
    post_completion(queue);
    return_s32(ctx, done ? 0 : -1);
}

} // extern "C"
