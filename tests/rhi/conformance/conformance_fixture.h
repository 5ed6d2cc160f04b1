#pragma once

#include <gtest/gtest.h>

#include "conformance_backend.h"
#include "device_harness.h"

namespace sorvo::test {

// A scenario runs once per backend its test program instantiates it for
// (INSTANTIATE_CONFORMANCE, conformance_suites.h).
class ConformanceTest : public ::testing::TestWithParam<ConformanceBackend*>, public DeviceHarness {
public:
    void SetUp() override;
    void TearDown() override;

    ConformanceBackend& backend() const { return *GetParam(); }
    std::unique_ptr<RenderShader> makeShader(TestProgram program) {
        return backend().createShader(device.get(), program);
    }
    // Expects the work recorded since the last take to be these words, where
    // the backend can show it (see ConformanceBackend::takeRecordedWork).
    void expectRecordedWork(const std::vector<std::string>& expected);
    // Forgets the work recorded so far.
    void forgetRecordedWork() { backend().takeRecordedWork(device.get()); }
    // Expects descriptor `index` of the set to refer to the target, where the
    // backend can tell.
    void expectDescriptor(const RenderDescriptorSet* set, uint32_t index, const DescriptorTarget& target);
};

std::string backendName(const ::testing::TestParamInfo<ConformanceBackend*>& info);

// Scenarios that backends also run in modes of their own.
void runDispatchWritesBufferScenario(ConformanceTest& test);

using BufferConformance = ConformanceTest;
using QueueConformance = ConformanceTest;
using TextureConformance = ConformanceTest;

} // namespace sorvo::test
