#include "game_common/trap.h"

#include <cstdio>
#include <cstdlib>

namespace quellmar {

void unwritten_function(uint32_t vram) {
    std::fprintf(stderr, "Failed to find function at 0x%08X\n", vram);
    std::exit(EXIT_FAILURE);
}

} // namespace quellmar
