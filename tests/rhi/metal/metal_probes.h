#pragma once
// What the Metal tests read inside the backend and its stand-in: the stand-in
// session around each test, the work recorded on the stand-in GPU in the
// conformance scenarios' words, and the contents of descriptor sets.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conformance_backend.h"
#include "metal_standin/metal.h"
#include "sorvo/render_interface.h"

namespace sorvo::test {

// One test's stand-in system: configured at the start, and at the end every
// object made since released and no misuse reported.
class StandinSession {
public:
    void begin(const metal_standin::SystemProfile& profile);
    void end();

private:
    int64_t baseline = 0;
};

// The Metal device of a backend device.
MTL::Device* metalGpu(const RenderDevice* device);

// The command buffers committed on the device's GPU since the last call.
std::vector<MTL::CommandBuffer*> takeCommitted(const RenderDevice* device);

// Encoded work in the words of ConformanceBackend::takeRecordedWork.
std::vector<std::string> describeWork(const std::vector<MTL::CommandBuffer*>& commandBuffers);

// The 8-byte argument slot `index` of a set's argument buffer.
uint64_t argumentSlot(const RenderDescriptorSet* set, uint32_t argumentIndex);
bool descriptorRefersTo(const RenderDescriptorSet* set, uint32_t descriptorIndex, const DescriptorTarget& target);

// The stand-in library blob of one function.
std::unique_ptr<RenderShader> makeStandinShader(RenderDevice* device, MTL::FunctionType type,
                                                const char* name = "main");

} // namespace sorvo::test
