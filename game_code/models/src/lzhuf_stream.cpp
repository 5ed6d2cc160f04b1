// The compressed input of a file, streamed from the cartridge through two
// half-buffers: one is decoded while the cartridge DMA fills the other. A
// file that fits the input buffer is read at once.
//
// Chunk c holds the stored bytes from c × chunk size; the set-up requests
// chunks 0 and 1, each switch of halves waits for the chunk it moves to and
// requests the next. A request is never longer than what is left of the
// stored file, nor past the end of the ROM image, and nothing is requested
// (or waited for) when nothing is left.

#include <algorithm>

#include "asset_loading.h"
#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_sdk/functions.h"
#include "lzhuf_stream.h"
#include "morvex_abi/ultra.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

// The chunk counter stands two past the chunk being read (the set-up has
// requested chunks 0 and 1).
constexpr uint32_t counter_start = 2;
// The bit reader fetches at most two bytes beyond the last bit it needs.
constexpr uint64_t read_ahead = 2;

uint32_t stored_size(uint8_t* rdram) { return read(rdram, read(rdram, lzhuf_entry), asset_entry::stored_size); }

uint32_t file_rom_address(uint8_t* rdram) { return read(rdram, read(rdram, lzhuf_entry), asset_entry::rom_address); }

// The bytes of chunk `c` there are to read: within the stored file and the ROM.
uint32_t chunk_length(uint8_t* rdram, uint32_t c) {
    const uint64_t chunk = read(rdram, lzhuf_chunk_size);
    const uint64_t start = static_cast<uint64_t>(c) * chunk;
    const uint64_t stored = stored_size(rdram);
    const uint64_t at = file_rom_address(rdram) + start;
    if (start >= stored || at > UINT32_MAX) {
        return 0;
    }
    return rom_bytes_within(static_cast<uint32_t>(at), static_cast<uint32_t>(std::min(chunk, stored - start)));
}

// Starts the DMA of chunk `c` into `half`; false when there is nothing to read.
bool request_chunk(uint8_t* rdram, morvex_context* ctx, uint32_t c, uint32_t half) {
    const uint32_t length = chunk_length(rdram, c);
    if (length == 0) {
        return false;
    }
    const uint32_t at = file_rom_address(rdram) + c * read(rdram, lzhuf_chunk_size);
    call_game(rdram, ctx, dma_read_noblock, at, half, length);
    return true;
}

// The offset in the stored file of the next byte the reader takes.
uint64_t bytes_taken(uint8_t* rdram) {
    const uint64_t chunk_index = read(rdram, lzhuf_chunk_counter) - counter_start;
    return chunk_index * read(rdram, lzhuf_chunk_size) + read(rdram, lzhuf_position);
}

} // namespace

bool quellmar::models::lzhuf_input_exhausted(uint8_t* rdram) {
    return bytes_taken(rdram) > static_cast<uint64_t>(stored_size(rdram)) + read_ahead;
}

// func_80024F50(): the other half becomes the one read, once its DMA has
// arrived; the next chunk is requested into the half just finished.
extern "C" void func_80024F50(uint8_t* rdram, morvex_context* ctx) {
    if (read(rdram, lzhuf_single_read) != 0) {
        return;
    }
    const uint32_t half = read(rdram, lzhuf_current_half) ^ 1;
    write(rdram, lzhuf_current_half, half);
    const uint32_t now_read = half == 0 ? read(rdram, lzhuf_half_a) : read(rdram, lzhuf_half_b);
    const uint32_t finished = half == 0 ? read(rdram, lzhuf_half_b) : read(rdram, lzhuf_half_a);
    write(rdram, lzhuf_read_half, now_read);

    const uint32_t counter = read(rdram, lzhuf_chunk_counter);
    if (chunk_length(rdram, counter - 1) != 0) {
        while (static_cast<int32_t>(call_game(rdram, ctx, osRecvMesg_morvex, kernel::dma_queue.address, 0,
                                              morvex::ultra::mesg_noblock)) != 0) {}
    }
    request_chunk(rdram, ctx, counter, finished);
    write(rdram, lzhuf_remaining, read(rdram, lzhuf_remaining) - read(rdram, lzhuf_chunk_size));
}

// func_800250A8() -> the next compressed byte. At the end of a half the reader
// switches halves. Past the stored file it reads 0 (the published decoder's
// end-of-file byte), whatever the buffers hold.
extern "C" void func_800250A8(uint8_t* rdram, morvex_context* ctx) {
    if (read(rdram, lzhuf_position) >= read(rdram, lzhuf_chunk_size)) {
        call_game(rdram, ctx, func_80024F50);
        write(rdram, lzhuf_position, 0);
        write(rdram, lzhuf_chunk_counter, read(rdram, lzhuf_chunk_counter) + 1);
    }
    const uint32_t position = read(rdram, lzhuf_position);
    const uint8_t byte =
        bytes_taken(rdram) < stored_size(rdram) ? read_u8(rdram, read(rdram, lzhuf_read_half) + position) : 0;
    write(rdram, lzhuf_position, position + 1);
    return_u32(ctx, byte);
}

// func_80025A0C(entry): the stream set up for the entry (the first chunks
// read), then decoded into the entry's data.
extern "C" void func_80025A0C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = a0(ctx);
    const uint32_t stored = read(rdram, entry, asset_entry::stored_size);
    const uint32_t buffer = read(rdram, input_buffer);
    const uint32_t chunk = read(rdram, input_buffer_size) >> 1;
    write(rdram, lzhuf_output, read(rdram, entry, asset_entry::data));
    write(rdram, lzhuf_entry, entry);
    write(rdram, lzhuf_remaining, stored);
    write(rdram, lzhuf_chunk_size, chunk);
    write(rdram, lzhuf_half_a, buffer);
    write(rdram, lzhuf_read_half, buffer);
    write(rdram, lzhuf_half_b, buffer + chunk);
    write(rdram, lzhuf_position, 0);
    write(rdram, lzhuf_current_half, 0);
    write(rdram, lzhuf_chunk_counter, counter_start);
    if (chunk < stored) {
        read_cartridge(rdram, ctx, file_rom_address(rdram), buffer, chunk);
        request_chunk(rdram, ctx, 1, buffer + chunk);
        write(rdram, lzhuf_single_read, 0);
    } else {
        read_cartridge(rdram, ctx, file_rom_address(rdram), buffer, stored);
        write(rdram, lzhuf_chunk_size, stored);
        write(rdram, lzhuf_single_read, 1);
    }
    call_game(rdram, ctx, lzhuf_decode);
}

// func_80025B40() -> the number of loaded assets, at least 1.
extern "C" void func_80025B40(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t count = read(rdram, loaded_asset_count);
    return_u32(ctx, count == 0 ? 1 : count);
}
