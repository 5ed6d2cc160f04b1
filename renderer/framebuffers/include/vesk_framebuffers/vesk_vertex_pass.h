#pragma once
// What the RSP and vertex processors share: binding draw-buffer pairs and
// output buffers, taking the vertices not yet processed, and recording one
// compute pass over them between barriers.

#include <cstdint>
#include <initializer_list>

#include "vesk_dl/vesk_services.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

// A pair through its typed view (none when the pair has fewer views).
void bindFormatted(sorvo::RenderDescriptorSet* set, uint32_t index, const BufferPair& pair, uint32_t view = 0);
void bindStructured(sorvo::RenderDescriptorSet* set, uint32_t index, const BufferPair& pair, uint32_t stride);
void bindOutput(sorvo::RenderDescriptorSet* set, uint32_t index, const ComputedBuffer& output, uint32_t stride);

// Vertices from what the output buffer already holds (bytesPerVertex each) up
// to the vertex count; the caller advances the computed sizes.
void takeNewVertices(const DrawData& data, const ComputedBuffer& first, uint32_t bytesPerVertex, uint32_t& start,
                     uint32_t& count);

// Barriers on the outputs for compute writes, the dispatch in groups of 64
// elements, then barriers that hand the outputs to `nextStage` for reading.
void recordComputePass(sorvo::RenderCommandList* list, const ShaderRecord& record,
                       sorvo::RenderDescriptorSet* set, const void* constants, uint32_t elements,
                       std::initializer_list<sorvo::RenderBuffer*> outputs, uint32_t nextStage);

} // namespace Vesk
