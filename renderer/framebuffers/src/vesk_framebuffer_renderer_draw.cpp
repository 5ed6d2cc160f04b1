// How every game call of one framebuffer pair is drawn at the output
// resolution and aspect ratio: its pipeline, where its viewport and scissor
// land in the scaled and possibly widened target, and how rectangles, fills
// and depth-test branches become instances of the pair's raster scene.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vesk_base/vesk_color_converter.h"
#include "vesk_framebuffers/vesk_framebuffer_renderer.h"
#include "vesk_programs/vesk_raster_shader_cache.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

using namespace sorvo;

namespace {

constexpr uint16_t NoOrigin = 2048;
// These are compared against the two-bit cycle field that cycleType extracts from bits 20–21 of
// the high other-mode word.
constexpr uint32_t CycleCopy = 2;
constexpr uint32_t CycleFill = 3;
constexpr uint8_t NeverStretch = 1;
constexpr uint8_t AlwaysStretch = 2;

// std::round rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t nearest(float value) { return int32_t(std::round(value)); }
uint32_t cycleType(uint32_t omH) { return (omH >> 20) & 3; }
bool bit(uint32_t word, uint32_t index) { return ((word >> index) & 1) != 0; }

RenderRect toRect(const hlsl::int4& r) { return {r.x, r.y, r.z, r.w}; }

// Disjoint inputs give an inverted rectangle (left >= right or top >= bottom). Callers test for
// that rather than for emptiness here.
RenderRect intersect(const RenderRect& a, const RenderRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Only the horizontal extent is checked; a rectangle of any height that spans the area's full
// width passes.
bool coversWidth(const FixedRect& rect, const FixedRect& area) { return rect.ulx <= area.ulx && rect.lrx >= area.lrx; }

// The pipeline that draws a description: its specialized one when built,
// else the ubershader's for its depth and coverage state.
const RenderPipeline* pipelineFor(const ShaderDescription& d, RasterShaderCache* cache, bool ubershadersOnly) {
    if (!ubershadersOnly) {
        RasterShader* shader = cache->getGPUShader(d);
        if (shader != nullptr && shader->usable()) return shader->pipeline.get();
    }
    // A copy cycle turns off both depth test and depth write. Depth test is also off when the
    // two-bit depth mode at bits 10–11 is 3, the same value the recording code treats as decal.
    const bool copy = cycleType(d.omH) == CycleCopy;
    const bool depthTest = !copy && bit(d.omL, 4) && ((d.omL >> 10) & 3) != 3;
    const bool depthWrite = !copy && bit(d.omL, 5);
    return cache->getGPUShaderUber()->getPipeline(depthTest, depthWrite, bit(d.omL, 8));
}

} // namespace

// Adds one slot per call and fills it: a params constant buffer, two descriptor sets, and a single
// scene made from the pair's projections. Scenes are rebuilt on every call. instances and
// renderIndices are only appended to here, so each scene stores indices into those shared vectors.
void FramebufferRenderer::addFramebuffer(const DrawParams& p) {
    // The slot, made on first use and reused frame after frame.
    framebufferCount++;
    // Slots are never removed. One left from an earlier frame keeps its buffer and descriptor sets
    // and is refilled below.
    while (framebuffers.size() < framebufferCount) {
        Framebuffer& slot = framebuffers.emplace_back();
        // A 256-byte constant buffer per slot; the memcpy below assumes FramebufferParams fits in
        // it.
        slot.paramsBuffer = device->createBuffer(RenderBufferDesc::UploadBuffer(256, RenderBufferFlag::CONSTANT));
        slot.depthReadSet = std::make_unique<FramebufferRendererDescriptorFramebufferSet>(device);
        slot.depthWriteSet = std::make_unique<FramebufferRendererDescriptorFramebufferSet>(device);
    }
    Framebuffer& slot = framebuffers[framebufferCount - 1];
    const float sx = p.resolutionScale.x;
    const float sy = p.resolutionScale.y;

    interop::FramebufferParams params;
    // Resolution is given in native units. For example, a target 1280 wide at scale 4 gives 320.
    params.resolution = {float(p.targetWidth) / sx, float(p.targetHeight) / sy};
    params.resolutionScale = p.resolutionScale;
    params.horizontalMisalignment = p.horizontalMisalignment;
    const FramebufferPair::ColorImage& image = p.curWorkload->framebufferPair(p.fbPairIndex).colorImage;
    // Dithering is flagged only for a colour image with siz 2 (16-bit, as getBufferFormat maps it)
    // and fmt 0.
    params.ditheredColour = image.siz == 2 && image.fmt == 0 ? 1 : 0;
    std::memcpy(slot.paramsBuffer->map(), &params, sizeof(params));
    const RenderRange written{0, sizeof(params)};
    slot.paramsBuffer->unmap(0, &written);

    RenderFramebufferStorage* storage = p.fbStorage;
    // Dummy textures keep every binding valid when the pair has no colour or depth target.
    RenderTexture* colorTexture = dummyColorTexture.get();
    RenderTextureView* colorView = dummyColorView.get();
    if (storage->colorTarget != nullptr) {
        colorTexture = storage->colorTarget->getResolvedTexture();
        colorView = storage->colorTarget->getResolvedTextureView();
    }
    // Both sets share the params buffer and colour input; they differ only in what
    // gBackgroundDepth points to.
    for (FramebufferRendererDescriptorFramebufferSet* set : {slot.depthReadSet.get(), slot.depthWriteSet.get()}) {
        set->get()->setBuffer(set->FbParams, slot.paramsBuffer.get(), sizeof(params));
        set->get()->setTexture(set->colorTexture, colorTexture, RenderTextureLayout::SHADER_READ, colorView);
    }
    RenderTarget* depth = storage->depthTarget;
    slot.depthReadSet->get()->setTexture(
        slot.depthReadSet->gBackgroundDepth, depth != nullptr ? depth->texture.get() : dummyDepthTexture.get(),
        RenderTextureLayout::DEPTH_READ, depth != nullptr ? depth->textureView.get() : dummyDepthView.get());
    // The write set always binds the dummy depth, so the real depth target is sampled only through
    // the read set. The recorder binds that set while depth is in its read-only layout.
    slot.depthWriteSet->get()->setTexture(slot.depthWriteSet->gBackgroundDepth, dummyDepthTexture.get(),
                                          RenderTextureLayout::DEPTH_READ, dummyDepthView.get());

    RasterShaderUber* uber = p.rasterShaderCache->getGPUShaderUber();
    // These are refreshed from the ubershader on every call; recordFramebuffer binds them later.
    rasterLayout = uber->pipelineLayout.get();
    postBlendAddPipeline = uber->postBlendAddPipeline.get();
    postBlendSubPipeline = uber->postBlendSubPipeline.get();
    postBlendSubNegativePipeline = uber->postBlendSubNegativePipeline.get();

    Workload& workload = *p.curWorkload;
    const DrawData& data = workload.drawData();
    const DrawBuffers& drawBuffers = workload.drawBuffers;
    const OutputBuffers& outputs = workload.outputBuffers;
    const uint32_t n = data.vertexCount();
    // Byte sizes follow the per-vertex stride: 16 for position, 8 for texture coordinates, 16 for
    // colour. For example, 100 vertices give 1600, 800 and 1600.
    drawVertexViews[0] = {outputs.buffers[OutputBuffers::ScreenPos].buffer.get(), n * 16};
    drawVertexViews[1] = {outputs.buffers[OutputBuffers::ScreenTc].buffer.get(), n * 8};
    drawVertexViews[2] = {outputs.buffers[OutputBuffers::ScreenCol].buffer.get(), n * 16};
    // rawPositions holds four values per vertex, so m is the raw vertex count behind the rectangle
    // streams.
    const uint32_t m = uint32_t(data.rawPositions.size() / 4);
    rectVertexViews[0] = {drawBuffers.pairs[DrawBuffers::VertexStreamA].defaultBuffer.get(), m * 16};
    rectVertexViews[1] = {drawBuffers.pairs[DrawBuffers::VertexStreamB].defaultBuffer.get(), m * 8};
    rectVertexViews[2] = {drawBuffers.pairs[DrawBuffers::VertexStreamC].defaultBuffer.get(), m * 16};
    faceIndexView = {drawBuffers.pairs[DrawBuffers::FaceIndices].defaultBuffer.get(),
                     uint32_t(data.faceIndices.size() * 4) & ~3u, RenderFormat::R32_UINT};
    const ComputedBuffer& testZ = outputs.buffers[OutputBuffers::TestZIndices];
    testZBuffer = testZ.buffer.get();
    // The view spans the whole allocation; each test group indexes its own region through
    // firstIndex.
    testZIndexView = {testZBuffer, uint32_t(testZ.allocatedSize), RenderFormat::R32_UINT};

    slot.scenes.clear();
    slot.sceneOrder.clear();
    slot.fbStorage = storage;

    FramebufferPair& pair = workload.framebufferPair(p.fbPairIndex);
    const FixedRect& drawRect = pair.drawColorRect;
    const float drawWidth = float(drawRect.width(false, true));
    const float drawHeight = float(drawRect.height(false, true));
    // Widening applies only when the draw rectangle's aspect is within 10% of the source aspect.
    // For example, a 320×240 rectangle with a 4:3 source gives ratio 1, and a 16:9 target gives
    // aspectScale 1.333 and invAspect 0.75. A 320×120 rectangle gives ratio 2 and is left
    // unwidened.
    const float ratio = drawWidth / drawHeight / p.aspectRatioSource;
    const float aspectScale = std::abs(ratio - 1.0f) < 0.1f ? p.aspectRatioTarget / p.aspectRatioSource : 1.0f;
    const float invAspect = 1.0f / aspectScale;
    // W is the framebuffer width at the horizontal scale, not the target width. It and H define
    // the pixel space that all NDC offsets below divide by.
    const float W = sx * float(p.fbWidth);
    const float H = float(p.targetHeight);
    slot.viewport = {0.0f, 0.0f, W, H, 0.0f, 1.0f};
    // With no projections the slot keeps its viewport but gets no scene.
    if (pair.projectionCount == 0) return;

    // The extra pixels each side gains from widening. For example, sx 6, sy 4 and fbWidth 320 give
    // W 1920 and extra 960 − 640 = 320.
    const float extra = W / 2.0f - sy * float(p.fbWidth) / 2.0f;
    // Non-background projections are squeezed by this factor back to unwidened width; in the
    // example above it is 4/6.
    const float yOverX = sy / sx;
    const float ext = p.extendedOriginPercentage;
    const int32_t fbWidth = int32_t(p.fbWidth);
    const int32_t misalignment = int32_t(p.horizontalMisalignment);
    // activeTestZ is the index of the open depth-test instance, or -1 when none is open.
    // testZOutput is the running write position in the test-Z index buffer.
    int64_t activeTestZ = -1;
    uint32_t testZOutput = 0;
    RasterScene scene;
    uint32_t counter = 0;
    // counter caps game calls across all projections, so reaching maxGameCalls ends both loops.
    for (uint32_t j = 0; j < pair.projectionCount && counter < p.maxGameCalls; j++) {
        const Projection& projection = pair.projections[j];
        // A projection with a null scissor is skipped whole, and its calls are not counted.
        if (projection.scissorRect.isNull()) continue;
        float scaleX = 1.0f;
        // NDC spans 2 units over W pixels, so 1/W is half a pixel.
        float offsetX = 1.0f / W;
        float projAspect = invAspect;
        // The clamp is unbounded unless a valid viewport is found below.
        RenderRect clampBox{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        const uint32_t ti = projection.transformsIndex;
        // All three per-projection tables must hold transformsIndex, and the clip ratios need four
        // entries per index.
        if (projection.usesViewport() && ti < data.rspViewportVector.size() &&
            4 * size_t(ti) + 3 < data.viewportClipRatios.size() && ti < data.viewportOrigins.size()) {
            const interop::RSPViewport& viewport = data.rspViewportVector[ti];
            const int16_t* c = &data.viewportClipRatios[4 * size_t(ti)];
            const uint16_t origin = data.viewportOrigins[ti];
            // Corners are computed in quarter-pixel units, translate − scale × clip ratio. min/max
            // then order them because a scale may be negative. For example, translate 160, scale
            // 160 and ratios −1 and 1 give 1280 and 0.
            const int32_t xA = nearest((viewport.translate.x - viewport.scale.x * c[0]) * 4.0f);
            const int32_t yA = nearest((viewport.translate.y - viewport.scale.y * c[1]) * 4.0f);
            const int32_t xB = nearest((viewport.translate.x - viewport.scale.x * c[2]) * 4.0f);
            const int32_t yB = nearest((viewport.translate.y - viewport.scale.y * c[3]) * 4.0f);
            const FixedRect viewportRect(std::min(xA, xB), std::min(yA, yB), std::max(xA, xB), std::max(yA, yB));
            const FixedRect inside = viewportRect.intersection(projection.scissorRect);
            // A background is a viewport area that is non-empty, spans the draw rectangle's width,
            // is wider than tall and has no origin. It is stretched fully, so scaleX and
            // projAspect are both 1.
            const bool background = !inside.isEmpty() && coversWidth(inside, drawRect) &&
                                    inside.width(true, true) > inside.height(true, true) && origin == NoOrigin;
            if (background) {
                scaleX = 1.0f;
                projAspect = 1.0f;
            } else {
                scaleX = yOverX;
                projAspect = invAspect;
                if (origin < NoOrigin) {
                    // The extra term is extra × (origin/512 × ext + 1 − ext) − extra, taken to NDC
                    // by dividing by W/2. For example, ext 1, extra 320, W 1920 and origin 0 give
                    // −320/960, about −0.33. Origin 512, or ext 0, gives no shift.
                    offsetX =
                        1.0f / W + (extra * float(origin) / 512.0f * ext + extra * (1.0f - ext) - extra) / (W / 2.0f);
                }
            }
            const RenderViewport vp =
                convertViewportRect(viewportRect, p.resolutionScale, fbWidth, projAspect, ext, 0.0f, origin, origin);
            // The floor/ceil bounds of the converted viewport later clip each projection draw's
            // scissor.
            clampBox = {int32_t(std::floor(vp.x)), int32_t(std::floor(vp.y)), int32_t(std::ceil(vp.x + vp.width)),
                        int32_t(std::ceil(vp.y + vp.height))};
        }

        for (uint32_t c = 0; c < projection.gameCallCount && counter < p.maxGameCalls; c++, counter++) {
            const GameCall& gameCall = projection.gameCalls[c];
            const DrawCall& call = gameCall.callDesc;
            const uint32_t instanceIndex = uint32_t(instances.size());
            // One entry is pushed per game call, in step with instances, so a single index
            // addresses both; the recorder passes that index to the shader as renderIndex.
            renderIndices.push_back(
                {call.callIndex, gameCall.faceIndicesStart, call.tileIndex, call.tileCount, gameCall.overrideColor});
            RasterInstance& instance = instances.emplace_back();
            // Every call joins the scene, including fills and test-Z markers.
            scene.instanceIndices.push_back(instanceIndex);
            const ShaderDescription& description = gameCall.shaderDesc;

            if (cycleType(call.otherMode.H) == CycleFill) {
                instance.type = InstanceType::Clear;
                hlsl::float4 value;
                // Precedence: an override colour first, then a 16-bit depth value in red when
                // there is no colour target, then a 32-bit colour for siz 3, otherwise 16-bit
                // colour with coverage.
                if (gameCall.overrideColor != 0) {
                    value = ColorConverter::RGBA32::toRGBAF(gameCall.overrideColor);
                } else if (storage->colorTarget == nullptr) {
                    value = {ColorConverter::D16::toF(uint16_t(call.fillColor)), 0.0f, 0.0f, 0.0f};
                } else if (pair.colorImage.siz == 3) {
                    value = ColorConverter::RGBA32::toRGBAF(call.fillColor);
                } else {
                    value = ColorConverter::RGBA16::toRGBCVGF(uint16_t(call.fillColor), shaderLibrary->usesHDR);
                }
                instance.clearValue = toRenderColor(value);
                // A fill spanning the draw width is neither widened nor offset.
                const bool full = coversWidth(call.rect, drawRect);
                float aspect = full ? 1.0f : invAspect;
                int32_t offset = full ? 0 : misalignment;
                const RenderRect fill = toRect(convertFixedRect(call.rect, p.resolutionScale, fbWidth, aspect, ext,
                                                                offset, call.rectAlignment[0], call.rectAlignment[1]));
                // The RDP fills only inside the scissor; a clear ignores it.
                if (call.scissorAspect == NeverStretch) {
                    aspect = 1.0f;
                    offset = 0;
                } else if (call.scissorAspect == AlwaysStretch) {
                    aspect = invAspect;
                    offset = misalignment;
                }
                const RenderRect scissor =
                    toRect(convertFixedRect(call.scissor, p.resolutionScale, fbWidth, aspect, ext, offset,
                                            call.scissorAlignment[0], call.scissorAlignment[1]));
                // An empty intersection becomes None, which the recorder ignores.
                instance.clearRect = intersect(fill, scissor);
                if (instance.clearRect.left >= instance.clearRect.right ||
                    instance.clearRect.top >= instance.clearRect.bottom) {
                    instance.type = InstanceType::None;
                }
                continue;
            }
            // Mode 1 opens a test group. Later projection draws in it add their index counts to
            // this instance, and its destination starts at the current output position.
            if (call.vertexTestZ == 1) {
                instance.type = InstanceType::TestZ;
                instance.testParams.resolutionScale = p.resolutionScale;
                instance.testParams.vertexIndex = call.vertexTestZIndex;
                instance.testParams.srcIndexStart = gameCall.faceIndicesStart + 3;
                instance.testParams.dstIndexStart = testZOutput;
                instance.testParams.indexCount = 0;
                activeTestZ = instanceIndex;
                continue;
            }
            // Mode 2 closes the group; this call's instance gets no draw data.
            if (call.vertexTestZ == 2) {
                activeTestZ = -1;
                continue;
            }

            instance.pipeline = pipelineFor(description, p.rasterShaderCache, p.ubershadersOnly);
            instance.description = description;
            instance.triangleCount = call.triangleCount;
            // Flag bit 1 marks draws inside an open test group; the recorder then indexes them
            // from the test-Z buffer.
            instance.flags = activeTestZ >= 0 ? 1 : 0;
            float a = 1.0f;
            float d = 0.0f;
            if (projection.usesViewport()) {
                instance.type = InstanceType::Projection;
                // Inside a group, the draw reads the indices the test-Z dispatch writes at
                // testZOutput rather than the face indices.
                instance.firstIndex = activeTestZ >= 0 ? testZOutput : gameCall.faceIndicesStart;
                a = projAspect;
            } else if (projection.type == Projection::Type::Triangle) {
                instance.type = InstanceType::Triangles;
                instance.firstIndex = gameCall.rawVertexStart;
                a = invAspect;
            } else {
                instance.type = InstanceType::Rectangle;
                instance.firstIndex = gameCall.rawVertexStart;
            }

            if (instance.type == InstanceType::Rectangle) {
                // A rectangle counts as full if it is unaligned on both axes and spans the width,
                // or if any of its tiles uses tile copy. rectAspect 2 always stretches, 1 never
                // does, and 0 stretches unless the rectangle is full.
                bool full = call.rectAlignment[0] >= NoOrigin && call.rectAlignment[1] >= NoOrigin &&
                            coversWidth(call.rect, drawRect);
                for (uint32_t t = call.tileIndex; t < call.tileIndex + call.tileCount && t < data.callTiles.size();
                     t++) {
                    full = full || data.callTiles[t].tileCopyUsed != 0;
                }
                const bool stretch = call.rectAspect == AlwaysStretch || (call.rectAspect == 0 && !full);
                a = stretch ? invAspect : 1.0f;
                d = stretch ? p.horizontalMisalignment : 0.0f;
                const RenderViewport r = convertViewportRect(call.rect, p.resolutionScale, fbWidth, a, ext, d,
                                                             call.rectAlignment[0], call.rectAlignment[1]);
                // Flag 2 requests the post-blend passes when bits 6–7 of the high word are 2. It
                // also needs bits 4 and 5 of the low word clear, which pipelineFor reads as depth
                // test and depth write. Flag 4 selects the negative variant.
                if (p.postBlendNoise && ((call.otherMode.H >> 6) & 3) == 2 && !bit(call.otherMode.L, 4) &&
                    !bit(call.otherMode.L, 5)) {
                    instance.flags |= 2;
                }
                if (p.postBlendNoise && p.postBlendNoiseNegative) instance.flags |= 4;
                instance.screenScale = {r.width / slot.viewport.width, r.height / slot.viewport.height};
                // These map the rectangle's pixel box to NDC. For example, W 1920 with x 0 and
                // width 960 gives scale 0.5 and centre (480 − 960)/960 = −0.5, plus half a pixel.
                instance.screenOffset = {1.0f / W + ((r.width * 0.5f + r.x) - W / 2.0f) / (W / 2.0f),
                                         -1.0f / H + (H / 2.0f - (r.height * 0.5f + r.y)) / (H / 2.0f)};
            } else {
                instance.screenScale = {scaleX, 1.0f};
                instance.screenOffset = {offsetX, -1.0f / H};
            }

            // Unless overridden here, the scissor uses the same aspect and offset as the draw;
            // projections use projAspect with no offset.
            if (call.scissorAspect == NeverStretch) {
                a = 1.0f;
                d = 0.0f;
            } else if (call.scissorAspect == AlwaysStretch) {
                a = invAspect;
                d = p.horizontalMisalignment;
            }
            instance.scissor = toRect(convertFixedRect(call.scissor, p.resolutionScale, fbWidth, a, ext, int32_t(d),
                                                       call.scissorAlignment[0], call.scissorAlignment[1]));
            if (instance.type == InstanceType::Projection) {
                instance.scissor = intersect(instance.scissor, clampBox);
                if (activeTestZ >= 0) {
                    // This grows the open group's index count and output cursor by three per
                    // triangle, so the next draw in the group starts after this one.
                    instances[size_t(activeTestZ)].testParams.indexCount += 3 * call.triangleCount;
                    testZOutput += 3 * call.triangleCount;
                }
            }
        }
    }
    // At most one scene is added per call, and only if it has instances.
    if (!scene.instanceIndices.empty()) {
        slot.scenes.push_back(std::move(scene));
        slot.sceneOrder.push_back(uint32_t(slot.scenes.size() - 1));
    }
}

} // namespace Vesk
