#pragma once

#include <gtest/gtest.h>

#include "device_harness.h"
#include "metal_probes.h"
#include "sorvo_metal/metal.h"

namespace sorvo {
struct MetalDevice;
}

namespace sorvo::test {

// A Metal device on the stand-in GPU of systemProfile(), with one queue, list
// and fence, inside an autorelease pool. At the end every stand-in object the
// test made must be released and no misuse reported.
class MetalTest : public ::testing::Test, public DeviceHarness {
public:
    void SetUp() override;
    void TearDown() override;
    virtual metal_standin::SystemProfile systemProfile() const { return metal_standin::SystemProfile(); }

    MetalDevice* metalDevice() const;
    MTL::Device* gpu() const { return metalGpu(device.get()); }
    std::unique_ptr<RenderShader> makeShader(MTL::FunctionType type, const char* name = "main") {
        return makeStandinShader(device.get(), type, name);
    }
    // The command buffers committed since the last call, and their encoders
    // in order.
    std::vector<MTL::CommandBuffer*> committed() { return takeCommitted(device.get()); }
    std::vector<MTL::CommandEncoder*> committedEncoders();

private:
    StandinSession session;
    NS::AutoreleasePool* pool = nullptr;
};

} // namespace sorvo::test
