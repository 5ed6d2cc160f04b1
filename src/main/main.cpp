#include <cstdio>

#include "morvex/rdram.h"

// The program grows one subsystem at a time; until the shell exists this entry
// point checks that RDRAM can be reserved and says what the build holds.
int main() {
    uint8_t* rdram = morvex::reserve_rdram();
    if (rdram == nullptr) {
        std::fprintf(stderr, "Failed to allocate memory!\n");
        return 0;
    }
    std::printf("Quell Mar: Morvexed: runtime frame only; no window, renderer or game yet.\n");
    morvex::release_rdram(rdram);
    return 0;
}
