#pragma once

#include "conformance_draw_fixture.h"
#include "conformance_fixture.h"

// Runs every shared scenario on the backend (a ConformanceBackend pointer).
#define INSTANTIATE_CONFORMANCE(backendPointer)                                                                        \
    INSTANTIATE_TEST_SUITE_P(Backend, BufferConformance, ::testing::Values(backendPointer), backendName);              \
    INSTANTIATE_TEST_SUITE_P(Backend, QueueConformance, ::testing::Values(backendPointer), backendName);               \
    INSTANTIATE_TEST_SUITE_P(Backend, TextureConformance, ::testing::Values(backendPointer), backendName);             \
    INSTANTIATE_TEST_SUITE_P(Backend, DrawConformance, ::testing::Values(backendPointer), backendName)
