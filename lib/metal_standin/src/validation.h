#pragma once

#include <map>

#include "metal_standin/mtl_commands.h"

// Metal's validation rules that weigh one object against another: a render
// pass's attachments, a draw's pipeline against its pass, scissor rectangles,
// the buffer argument table and the usage textures were made for. Each rule
// reports what Metal would refuse through reportMisuse.
namespace metal_standin {

// Each stage's buffer argument table: indices 0 to 30, one vertex-descriptor
// layout per entry.
constexpr NS::UInteger BufferArgumentEntries = MTL::MaxVertexBuffers;

// When its encoder is made: at least one attachment texture, each made for
// rendering, one sample count among them, and every resolve into a
// single-sample render target of the attachment's pixel format.
void checkRenderPass(const MTL::RenderPassSettings& pass);

// At a draw: the pipeline's colour, depth and stencil pixel formats are those
// of the pass's textures (invalid where the pass has none), and its raster
// sample count is theirs.
void checkPipelineForPass(const char* call, const MTL::RenderPipelineSettings& pipeline,
                          const MTL::RenderPassSettings& pass);

// The rectangle lies inside the pass's smallest attachment.
void checkScissorRect(const MTL::ScissorRect& rect, const MTL::RenderPassSettings& pass);

void checkBufferIndex(const char* call, NS::UInteger index);

// A view of another pixel format needs a texture made for such views, unless
// it only adds or drops sRGB; false when Metal would refuse it.
bool checkViewFormat(const MTL::TextureSettings& texture, MTL::PixelFormat viewFormat);

// At a dispatch: each texture the kernel declares, where one is bound, was
// made for the access the kernel declares (read needs shader-read usage,
// write shader-write usage).
void checkKernelTextures(const MTL::Function* kernel, const std::map<NS::UInteger, const MTL::Texture*>& bound);

} // namespace metal_standin
