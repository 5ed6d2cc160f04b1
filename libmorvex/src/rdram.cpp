/*
 * Reserves the full RDRAM address range as inaccessible memory, then opens only the committed
 * prefix for reading and writing; release unmaps the whole reservation.
 */
#include "morvex/rdram.h"

#include <sys/mman.h>

namespace morvex {

uint8_t* reserve_rdram() {
    void* base = mmap(nullptr, rdram_reservation_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    if (mprotect(base, rdram_committed_size, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, rdram_reservation_size);
        return nullptr;
    }
    return static_cast<uint8_t*>(base);
}

bool release_rdram(uint8_t* rdram) { return munmap(rdram, rdram_reservation_size) == 0; }

} // namespace morvex
