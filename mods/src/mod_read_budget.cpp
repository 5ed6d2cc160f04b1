/*
 * Charges file reads against a per-file cap and a shared total that several threads may draw on.
 */
#include <algorithm>

#include "morvex_mods/mod_files.h"

namespace morvex::mods {

bool ReadBudget::take(uint64_t size) const {
    if (size > limits_.max_file_size) {
        return false;
    }
    uint64_t used = used_.load(std::memory_order_relaxed);
    do {
        // The room left is clamped at zero. A failed exchange reloads used and retries.
        if (size > limits_.max_total_size - std::min(used, limits_.max_total_size)) {
            return false;
        }
    } while (!used_.compare_exchange_weak(used, used + size, std::memory_order_relaxed));
    return true;
}

} // namespace morvex::mods
