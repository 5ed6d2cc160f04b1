#pragma once

#include "conformance_fixture.h"
#include "sorvo/render_builders.h"

namespace sorvo::test {

struct TestPipeline {
    std::unique_ptr<RenderShader> vertexShader;
    std::unique_ptr<RenderShader> pixelShader;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::unique_ptr<RenderPipeline> pipeline;
};

// Draws into one square RGBA8 target.
class DrawConformance : public ConformanceTest {
public:
    void makeTarget(uint32_t size, uint32_t samples);
    // Target in COLOR_WRITE, framebuffer bound, cleared, viewport and scissor
    // covering the target.
    void beginDrawing(RenderColor clear);
    // Coloured vertices from one vertex buffer, no descriptors.
    TestPipeline makeTrianglePipeline(uint32_t samples);
    // A full-screen triangle sampling the set's texture and sampler, tinted
    // through 32 bytes of push constants.
    TestPipeline makeTexturedPipeline(const RenderDescriptorSetBuilder& setBuilder);
    // Binds the pipeline with its layout; the draw is left to the caller.
    void bind(const TestPipeline& pipeline);
    void TearDown() override;

    std::unique_ptr<RenderTexture> target;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    uint32_t targetSize = 0;
};

// A texture and a sampler through a descriptor set, a tint through push
// constants; then both are cleared from the set and the texture reads as zero.
void runTexturedDrawScenario(DrawConformance& test);

} // namespace sorvo::test
