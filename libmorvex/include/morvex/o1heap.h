#pragma once
// A constant-time allocator of power-of-two fragments whose bookkeeping lives
// inside its own region and names fragments by 32-bit offsets from the region's
// start, so the region can sit anywhere (here: inside RDRAM). Fragment headers
// are 16 bytes; the smallest fragment is 32 bytes; 32 bins of free fragments by
// size, with a mask of the non-empty ones.

#include <cstdint>

struct O1HeapInstance;

struct O1HeapDiagnostics {
    uint32_t capacity = 0;
    uint32_t allocated = 0;
    uint32_t peak_allocated = 0;
    uint32_t peak_request_size = 0;
    uint64_t oom_count = 0;
};

inline constexpr uint32_t o1heap_instance_size = 160;
inline constexpr uint32_t o1heap_fragment_header_size = 16;
inline constexpr uint32_t o1heap_alignment = 16;
inline constexpr uint32_t o1heap_min_region_size = o1heap_instance_size + 32;

// Null when base is null or not 16-aligned, or size is below 192 bytes.
O1HeapInstance* o1heapInit(void* base, uint32_t size);
// Null when amount is 0 or no fragment is large enough.
void* o1heapAllocate(O1HeapInstance* heap, uint32_t amount);
// Null is ignored. Double frees and foreign pointers are not detected.
void o1heapFree(O1HeapInstance* heap, void* block);
O1HeapDiagnostics o1heapGetDiagnostics(const O1HeapInstance* heap);
bool o1heapDoInvariantsHold(const O1HeapInstance* heap);
