/*
 * Publishes the graphics device's reported limits so that any thread can query them; until
 * record_device_capabilities runs, the queries return 0 and false.
 */
#include "pellnor/renderer_capabilities.h"

#include <atomic>

namespace pellnor::renderer {
namespace {

// Written by the Gfx Thread (release), read by any thread (acquire).
std::atomic<int> max_msaa{0};
std::atomic<bool> sample_positions{false};
std::atomic<bool> high_precision_fb{false};

} // namespace

// The three values are stored separately, so a reader running at the same moment may see some new
// values and some old.
void record_device_capabilities(const DeviceCapabilities& capabilities) {
    max_msaa.store(capabilities.max_msaa, std::memory_order_release);
    sample_positions.store(capabilities.sample_positions, std::memory_order_release);
    high_precision_fb.store(capabilities.high_precision_fb, std::memory_order_release);
}

int VeskMaxMSAA() { return max_msaa.load(std::memory_order_acquire); }

bool VeskSamplePositionsSupported() { return sample_positions.load(std::memory_order_acquire); }

bool VeskHighPrecisionFBEnabled() { return high_precision_fb.load(std::memory_order_acquire); }

} // namespace pellnor::renderer
