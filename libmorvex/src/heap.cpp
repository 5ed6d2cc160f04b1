#include "morvex/heap.h"

#include <cstdio>
#include <limits>

#include "morvex/base_exports.h"
#include "morvex/o1heap.h"
#include "morvex/rdram.h"

namespace morvex {

namespace {

// Offset of the heap region from the start of RDRAM, and whether init_heap
// accepted it. Written once at game start, before game threads exist.
uint32_t heap_offset = 0;
bool heap_ready = false;

O1HeapInstance* heap_instance(uint8_t* rdram) { return reinterpret_cast<O1HeapInstance*>(rdram + heap_offset); }

} // namespace

bool init_heap(uint8_t* rdram, uint32_t start) {
    heap_offset = ((start + 15) & ~15u) ^ rdram_kseg0_base;
    uint32_t size = static_cast<uint32_t>(rdram_committed_size) - heap_offset;
    // The region's size is a u32 difference: a start past the usable RDRAM (or
    // below KSEG0) would wrap it into a huge size over memory that is not there.
    if (heap_offset > rdram_committed_size - o1heap_min_region_size) {
        std::printf("Cannot place the morvex heap at offset 0x%08X: no room before the end of RDRAM\n", heap_offset);
        heap_ready = false;
        return false;
    }
    std::printf("Initializing morvex heap at offset 0x%08X with size 0x%08X\n", heap_offset, size);
    heap_ready = o1heapInit(rdram + heap_offset, size) != nullptr;
    return heap_ready;
}

void* alloc(uint8_t* rdram, size_t size) {
    if (!heap_ready || size > std::numeric_limits<uint32_t>::max()) {
        return nullptr;
    }
    return o1heapAllocate(heap_instance(rdram), static_cast<uint32_t>(size));
}

void free(uint8_t* rdram, void* block) {
    if (!heap_ready || block == nullptr) {
        return;
    }
    o1heapFree(heap_instance(rdram), block);
}

void register_heap_exports() {
    overlays::register_base_export("morvex_alloc", morvex_alloc);
    overlays::register_base_export("morvex_free", morvex_free);
}

} // namespace morvex

extern "C" {

void morvex_alloc(uint8_t* rdram, morvex_context* ctx) {
    void* block = morvex::alloc(rdram, static_cast<uint32_t>(ctx->r4));
    if (block == nullptr) {
        ctx->r2 = 0;
        return;
    }
    uint32_t offset = static_cast<uint32_t>(static_cast<uint8_t*>(block) - rdram);
    ctx->r2 = morvex::sign_extend_32(morvex::rdram_kseg0_base + offset);
}

void morvex_free(uint8_t* rdram, morvex_context* ctx) {
    uint32_t address = static_cast<uint32_t>(ctx->r4);
    if (address == 0 || !morvex::heap_ready) {
        return;
    }
    // Mod code hands this address in; one outside the heap's fragments would
    // make the allocator write headers outside the heap (or outside RDRAM).
    uint32_t offset = address - morvex::rdram_kseg0_base;
    uint32_t first_block = morvex::heap_offset + o1heap_instance_size + o1heap_fragment_header_size;
    if (offset < first_block || offset >= morvex::rdram_committed_size || offset % o1heap_alignment != 0) {
        return;
    }
    morvex::free(rdram, rdram + offset);
}

} // extern "C"
