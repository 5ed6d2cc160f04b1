#pragma once
// Building the shader library's records: the layout first, then the programs,
// then the pipeline. A record whose layout, program or pipeline the device
// could not create is left empty and named in one line on standard error, so
// that no pass binds a broken pipeline.

#include <array>
#include <cstdint>
#include <initializer_list>

#include "sorvo/render_builders.h"
#include "vesk_programs/vesk_shader_library.h"
#include "vesk_programs/vesk_shader_program.h"

namespace Vesk {

// The full-screen pipeline state that varies between records; the rest is
// common to all of them (no culling, depth clamped, no stencil, one target).
struct FullScreenState {
    sorvo::RenderFormat targetFormat = sorvo::RenderFormat::UNKNOWN;
    // One sample unless given.
    sorvo::RenderMultisampling multisampling = {};
    // A 32-bit float depth target written unconditionally (test function always).
    bool writesDepth = false;
    // colour = source * source alpha + target * (1 - source alpha); alpha =
    // source + target * (1 - source alpha).
    bool alphaBlend = false;
};

class ShaderRecordBuilder {
public:
    using Sets = std::initializer_list<const sorvo::RenderDescriptorSetDesc*>;

    ShaderRecordBuilder(sorvo::RenderDevice* device, sorvo::RenderShaderFormat format);

    // Replaces the record's layout with a new one: a push-constant range of
    // pushConstantSize bytes (none for 0) and the sets in set order. False when
    // the device could not create it; the record is then empty.
    bool buildLayout(ShaderRecord& record, const char* name, uint32_t pushConstantSize, uint32_t pushConstantStages,
                     Sets sets);

    void buildCompute(ShaderRecord& record, const char* name, const ShaderProgram& program,
                      std::array<uint32_t, 3> threadGroupSize, uint32_t pushConstantSize, Sets sets);

    // Builds the pipeline into a record whose layout exists.
    void buildFullScreenPipeline(ShaderRecord& record, const char* name, const sorvo::RenderShader* vertexShader,
                                 const sorvo::RenderShader* pixelShader, const FullScreenState& state);

    std::unique_ptr<sorvo::RenderShader> createProgram(const ShaderProgram& program, const char* entryPoint) const;

    // One line on standard error naming the record, and an empty record.
    static void fail(ShaderRecord& record, const char* name);

private:
    sorvo::RenderDevice* device;
    sorvo::RenderShaderFormat format;
    sorvo::RenderPipelineLayoutBuilder layoutBuilder;
};

} // namespace Vesk
