// The audio library's bump heap: 16-byte granules handed out from a buffer and
// never freed; the heap is reset by initialising it again.

#include "audio_library.h"
#include "game_audio/functions.h"

using namespace quellmar;
using namespace quellmar::audio;

// alHeapInit(heap, buffer, length): base is the buffer rounded up to 16, while
// len keeps the length given, so the last usable byte may lie up to 15 bytes
// past the buffer when it was not aligned.
extern "C" void alHeapInit(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t heap = a0(ctx);
    const uint32_t base = (a1(ctx) + 15) & ~15u;
    write(rdram, heap, audio_heap::base, base);
    write(rdram, heap, audio_heap::cur, base);
    write(rdram, heap, audio_heap::len, static_cast<int32_t>(a2(ctx)));
    write(rdram, heap, audio_heap::count, 0);
}

// alHeapDBAlloc(file, line, heap, count, size): the first two words are the
// debug build's and are not read.
extern "C" void alHeapDBAlloc(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t heap = a2(ctx);
    const uint32_t count = a3(ctx);
    const uint32_t size = arg_u32(rdram, ctx, 4);
    const uint32_t bytes = (count * size + 15) & ~15u;
    const uint32_t cur = read(rdram, heap, audio_heap::cur);
    const uint32_t end =
        read(rdram, heap, audio_heap::base) + static_cast<uint32_t>(read(rdram, heap, audio_heap::len));
    if (end < cur + bytes) {
        return_u32(ctx, 0);
        return;
    }
    write(rdram, heap, audio_heap::cur, cur + bytes);
    return_u32(ctx, cur);
}

namespace quellmar::audio {

uint32_t heap_alloc(uint8_t* rdram, morvex_context* ctx, uint32_t heap, int32_t count, int32_t size, uint32_t line) {
    GuestFrame frame(ctx, 0x18);
    CallArguments(rdram, ctx).u32(0).u32(line).u32(heap).s32(count).s32(size);
    alHeapDBAlloc(rdram, ctx);
    return result_u32(ctx);
}

} // namespace quellmar::audio
