/*
 * Opens and closes a device for each backend-parameterised test. Also turns the backend's optional
 * reports into expectations, which are skipped where the backend cannot report.
 */
#include "conformance_fixture.h"

namespace sorvo::test {

void ConformanceTest::SetUp() {
    readsBack = backend().executesWork();
    ASSERT_TRUE(openDevice(backend().createInterface()));
}

void ConformanceTest::TearDown() {
    // The queue is closed and the backend inspects the device first; then the device and the
    // interface are released, in that order, before the backend's final check.
    closeQueue();
    if (device != nullptr) {
        backend().checkDevice(device.get());
    }
    device.reset();
    renderInterface.reset();
    backend().checkAfterTearDown();
}

void ConformanceTest::expectRecordedWork(const std::vector<std::string>& expected) {
    const std::optional<std::vector<std::string>> recorded = backend().takeRecordedWork(device.get());
    if (recorded.has_value()) {
        EXPECT_EQ(*recorded, expected);
    }
}

void ConformanceTest::expectDescriptor(const RenderDescriptorSet* set, uint32_t index, const DescriptorTarget& target) {
    const std::optional<bool> refers = backend().descriptorRefersTo(set, index, target);
    if (refers.has_value()) {
        EXPECT_TRUE(*refers) << "descriptor " << index;
    }
}

std::string backendName(const ::testing::TestParamInfo<ConformanceBackend*>& info) { return info.param->name(); }

} // namespace sorvo::test
