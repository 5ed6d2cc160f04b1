/*
 * Implements a constant-time block allocator inside one caller-supplied region. All of its
 * bookkeeping is kept as 32-bit offsets from the region start, so nothing in it depends on the
 * region's host address. The region opens with an instance record holding 32 free-list heads, a
 * mask of non-empty lists and usage statistics. Fragments follow, each with a header linking it to
 * its address neighbours and, while free, to the other free fragments of its size class.
 * o1heapInit must prepare a region before o1heapAllocate or o1heapFree use it; allocation splits
 * the smallest suitable free fragment, and freeing merges a fragment with its free neighbours.
 */
#include "morvex/o1heap.h"

#include <bit>
#include <cstring>

namespace {

// Offsets of the instance record's fields.
constexpr uint32_t bins_field = 0;
// One free-list head per size class, four bytes each, so the heads fill offsets 0 to 127 and the
// mask follows at 128.
constexpr uint32_t bin_count = 32;
constexpr uint32_t mask_field = 128;
constexpr uint32_t capacity_field = 136;
constexpr uint32_t allocated_field = 140;
constexpr uint32_t peak_allocated_field = 144;
constexpr uint32_t peak_request_field = 148;
// The out-of-memory count is a 64-bit field, read and written through u64 and set_u64.
constexpr uint32_t oom_count_field = 152;

// Offsets of a fragment header's fields.
constexpr uint32_t next_field = 0;
constexpr uint32_t prev_field = 4;
constexpr uint32_t size_field = 8;
constexpr uint32_t used_field = 12;
constexpr uint32_t next_free_field = 16;
// The free-list links mean something only while the fragment is free and sits in a bin.
constexpr uint32_t prev_free_field = 20;

// Smallest fragment and the unit of every fragment size; bin 0 starts here.
constexpr uint32_t min_fragment = 32;
// Capacity is clamped to this, so the largest fragment still maps to a bin below 32: 0x80000000 /
// 32 is 2^26, which gives bin 26.
constexpr uint32_t max_capacity = 0x80000000u;

// The region seen through offsets: every field is a host-order integer at an
// offset from the region's start; offset 0 (the instance record) means none.
class Region {
public:
    // The const_cast lets one class serve both the read-only diagnostics calls and the mutating
    // ones.
    explicit Region(const void* base) : base_(static_cast<uint8_t*>(const_cast<void*>(base))) {}

    // Every access goes through memcpy, so fields need no particular alignment and are stored in
    // host byte order.
    uint32_t u32(uint32_t offset) const {
        uint32_t value;
        std::memcpy(&value, base_ + offset, sizeof(value));
        return value;
    }
    void set_u32(uint32_t offset, uint32_t value) { std::memcpy(base_ + offset, &value, sizeof(value)); }
    uint64_t u64(uint32_t offset) const {
        uint64_t value;
        std::memcpy(&value, base_ + offset, sizeof(value));
        return value;
    }
    void set_u64(uint32_t offset, uint64_t value) { std::memcpy(base_ + offset, &value, sizeof(value)); }

    uint32_t next(uint32_t f) const { return u32(f + next_field); }
    uint32_t prev(uint32_t f) const { return u32(f + prev_field); }
    uint32_t size(uint32_t f) const { return u32(f + size_field); }
    // The used flag is a single byte, with nonzero meaning allocated.
    bool used(uint32_t f) const { return base_[f + used_field] != 0; }
    void set_next(uint32_t f, uint32_t value) { set_u32(f + next_field, value); }
    void set_prev(uint32_t f, uint32_t value) { set_u32(f + prev_field, value); }
    void set_size(uint32_t f, uint32_t value) { set_u32(f + size_field, value); }
    void set_used(uint32_t f, bool value) { base_[f + used_field] = value ? 1 : 0; }

    uint32_t bin(uint32_t b) const { return u32(bins_field + b * 4); }
    void set_bin(uint32_t b, uint32_t f) { set_u32(bins_field + b * 4, f); }
    uint32_t mask() const { return u32(mask_field); }
    void set_mask(uint32_t value) { set_u32(mask_field, value); }

    uint8_t* pointer(uint32_t offset) const { return base_ + offset; }
    uint32_t offset_of(const void* pointer) const {
        return static_cast<uint32_t>(static_cast<const uint8_t*>(pointer) - base_);
    }

    // Offset 0 is the instance record, so it never counts as a free neighbour; this is what stops
    // merging at either end of the address list.
    bool is_free_fragment(uint32_t f) const { return f != 0 && !used(f); }

    // Pushes the fragment onto the head of its size class's doubly linked free list and sets that
    // class's mask bit. The size must already be final, because it chooses the bin.
    void put_into_bin(uint32_t f) {
        uint32_t b = bin_of(size(f));
        uint32_t head = bin(b);
        set_u32(f + next_free_field, head);
        set_u32(f + prev_free_field, 0);
        if (head != 0) {
            set_u32(head + prev_free_field, f);
        }
        set_bin(b, f);
        set_mask(mask() | (1u << b));
    }

    // Unlinks the fragment, moving the head on when it was first and clearing the mask bit once
    // the list empties. It finds the bin from the current size, so it must run before a free
    // fragment's size changes.
    void take_out_of_bin(uint32_t f) {
        uint32_t b = bin_of(size(f));
        uint32_t next_free = u32(f + next_free_field);
        uint32_t prev_free = u32(f + prev_free_field);
        if (next_free != 0) {
            set_u32(next_free + prev_free_field, prev_free);
        }
        if (prev_free != 0) {
            set_u32(prev_free + next_free_field, next_free);
        }
        if (bin(b) == f) {
            set_bin(b, next_free);
            if (next_free == 0) {
                set_mask(mask() & ~(1u << b));
            }
        }
    }

    // Bin b holds sizes from 32·2^b up to just under twice that. For example, 32 gives 1 and bin
    // 0, 96 gives 3 and bin 1, and 128 gives 4 and bin 2.
    static uint32_t bin_of(uint32_t size) { return static_cast<uint32_t>(std::bit_width(size / min_fragment)) - 1; }

private:
    uint8_t* base_;
};

} // namespace

O1HeapInstance* o1heapInit(void* base, uint32_t size) {
    if (base == nullptr || reinterpret_cast<uintptr_t>(base) % o1heap_alignment != 0 || size < o1heap_min_region_size) {
        return nullptr;
    }
    Region region(base);
    // Zeroing the record empties every bin, clears the mask and resets all statistics.
    std::memset(base, 0, o1heap_instance_size);
    uint32_t capacity = size - o1heap_instance_size;
    if (capacity > max_capacity) {
        capacity = max_capacity;
    }
    // Rounds down to a multiple of min_fragment: a region that leaves 1000 bytes after the record
    // gets a capacity of 992.
    capacity &= ~(min_fragment - 1);

    // The whole capacity starts as one free fragment right after the record; next and prev of 0
    // mean it has no neighbours.
    uint32_t first = o1heap_instance_size;
    region.set_next(first, 0);
    region.set_prev(first, 0);
    region.set_size(first, capacity);
    region.set_used(first, false);
    region.put_into_bin(first);
    region.set_u32(capacity_field, capacity);
    return static_cast<O1HeapInstance*>(base);
}

void* o1heapAllocate(O1HeapInstance* heap, uint32_t amount) {
    Region region(heap);
    uint32_t capacity = region.u32(capacity_field);
    void* block = nullptr;
    // A zero request, or one that cannot fit in the full capacity alongside its header, skips the
    // search and returns null.
    if (amount > 0 && amount <= capacity - o1heap_fragment_header_size) {
        // Header included, the size is rounded up to a power of two, so every fragment in its bin
        // or any higher bin is big enough. An amount plus header of 100 becomes 128, which is bin
        // 2, so the mask is searched from bit 2 up.
        uint32_t fragment_size = std::bit_ceil(amount + o1heap_fragment_header_size);
        uint32_t lowest_bin = Region::bin_of(fragment_size);
        uint32_t suitable = region.mask() & ~((1u << lowest_bin) - 1);
        if (suitable != 0) {
            // The lowest set bit picks the smallest size class that fits, and the head of that
            // list is taken.
            uint32_t b = static_cast<uint32_t>(std::countr_zero(suitable));
            uint32_t f = region.bin(b);
            region.take_out_of_bin(f);
            uint32_t leftover = region.size(f) - fragment_size;
            region.set_size(f, fragment_size);
            // A remainder of at least min_fragment becomes a new free fragment, linked right after
            // f in the address list. When all sizes are multiples of min_fragment, a smaller
            // remainder is zero.
            if (leftover >= min_fragment) {
                uint32_t n = f + fragment_size;
                uint32_t after = region.next(f);
                region.set_next(n, after);
                if (after != 0) {
                    region.set_prev(after, n);
                }
                region.set_next(f, n);
                region.set_prev(n, f);
                region.set_size(n, leftover);
                region.set_used(n, false);
                region.put_into_bin(n);
            }
            // Statistics count whole fragments, header and rounding included, not the bytes
            // requested.
            uint32_t allocated = region.u32(allocated_field) + fragment_size;
            region.set_u32(allocated_field, allocated);
            if (allocated > region.u32(peak_allocated_field)) {
                region.set_u32(peak_allocated_field, allocated);
            }
            region.set_used(f, true);
            block = region.pointer(f + o1heap_fragment_header_size);
        }
    }
    // The peak request is updated on every call, failed ones included; only nonzero requests that
    // fail count as out-of-memory.
    if (amount > region.u32(peak_request_field)) {
        region.set_u32(peak_request_field, amount);
    }
    if (amount > 0 && block == nullptr) {
        region.set_u64(oom_count_field, region.u64(oom_count_field) + 1);
    }
    return block;
}

void o1heapFree(O1HeapInstance* heap, void* block) {
    if (block == nullptr) {
        return;
    }
    Region region(heap);
    // Precondition: block came from o1heapAllocate on this heap, whose header sits directly before
    // it.
    uint32_t f = region.offset_of(block) - o1heap_fragment_header_size;
    region.set_used(f, false);
    // Subtracted before any merge changes the size.
    region.set_u32(allocated_field, region.u32(allocated_field) - region.size(f));
    uint32_t left = region.prev(f);
    uint32_t right = region.next(f);
    bool left_free = region.is_free_fragment(left);
    bool right_free = region.is_free_fragment(right);

    // Merged-away headers keep a size of 0.
    if (left_free && right_free) {
        // Both neighbours leave their bins before their sizes change, since the bin is found from
        // the size. f is in no bin because it was in use. All three fragments become one under
        // left's header.
        region.take_out_of_bin(left);
        region.take_out_of_bin(right);
        region.set_size(left, region.size(left) + region.size(f) + region.size(right));
        region.set_size(f, 0);
        region.set_size(right, 0);
        uint32_t after = region.next(right);
        region.set_next(left, after);
        if (after != 0) {
            region.set_prev(after, left);
        }
        region.put_into_bin(left);
    } else if (left_free) {
        // f is absorbed into left, which keeps its header and its place in the address list.
        region.take_out_of_bin(left);
        region.set_size(left, region.size(left) + region.size(f));
        region.set_size(f, 0);
        region.set_next(left, right);
        if (right != 0) {
            region.set_prev(right, left);
        }
        region.put_into_bin(left);
    } else if (right_free) {
        // f absorbs right and goes back into a bin under its own header with the combined size.
        region.take_out_of_bin(right);
        region.set_size(f, region.size(f) + region.size(right));
        region.set_size(right, 0);
        uint32_t after = region.next(right);
        region.set_next(f, after);
        if (after != 0) {
            region.set_prev(after, f);
        }
        region.put_into_bin(f);
    } else {
        // With no free neighbour, f is binned as it stands.
        region.put_into_bin(f);
    }
}

O1HeapDiagnostics o1heapGetDiagnostics(const O1HeapInstance* heap) {
    Region region(heap);
    O1HeapDiagnostics diagnostics;
    diagnostics.capacity = region.u32(capacity_field);
    diagnostics.allocated = region.u32(allocated_field);
    diagnostics.peak_allocated = region.u32(peak_allocated_field);
    diagnostics.peak_request_size = region.u32(peak_request_field);
    diagnostics.oom_count = region.u64(oom_count_field);
    return diagnostics;
}

// Checks the record alone; fragment headers are not walked.
bool o1heapDoInvariantsHold(const O1HeapInstance* heap) {
    Region region(heap);
    for (uint32_t b = 0; b < bin_count; b++) {
        bool mask_bit = (region.mask() >> b) & 1;
        // Each mask bit must be set exactly when its bin has a head.
        if (mask_bit != (region.bin(b) != 0)) {
            return false;
        }
    }
    O1HeapDiagnostics d = o1heapGetDiagnostics(heap);
    bool valid = d.capacity >= min_fragment && d.capacity <= max_capacity && d.capacity % min_fragment == 0;
    valid = valid && d.allocated % min_fragment == 0 && d.peak_allocated % min_fragment == 0;
    valid = valid && d.allocated <= d.peak_allocated && d.peak_allocated <= d.capacity;
    // A request as large as the capacity can only have been seen if some allocation failed.
    valid = valid && (d.peak_request_size < d.capacity || d.oom_count > 0);
    if (d.peak_request_size == 0) {
        valid = valid && d.allocated == 0 && d.peak_allocated == 0 && d.oom_count == 0;
    } else {
        valid = valid && (static_cast<uint64_t>(d.peak_allocated) >= static_cast<uint64_t>(d.peak_request_size) + 16 ||
                          d.oom_count > 0);
    }
    return valid;
}
