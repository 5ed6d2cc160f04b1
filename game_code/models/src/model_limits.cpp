/*
 * Caps a model asset's node count at what the receiving record can hold, printing a warning and
 * returning 0 when the count is too large.
 */
#include "model_limits.h"

#include <cstdio>

#include "game_common/memory.h"
#include "game_models/memory_map.h"

namespace quellmar::models {

uint32_t accepted_node_count(uint8_t* rdram, uint32_t asset, uint32_t limit, const char* holder) {
    const uint32_t n = read(rdram, asset, model_asset::node_count);
    if (n <= limit) {
        return n;
    }
    std::fprintf(stderr, "[WARN] Model asset at 0x%08X has %u nodes; %s holds %u. Not built\n", asset, n, holder,
                 limit);
    return 0;
}

} // namespace quellmar::models
