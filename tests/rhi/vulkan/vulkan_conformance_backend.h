#pragma once

#include "conformance_backend.h"

namespace sorvo::test {

// The Vulkan backend on lavapipe with the validation layer: work runs, so the
// scenarios read their results back.
ConformanceBackend* vulkanConformanceBackend();

} // namespace sorvo::test
