#pragma once
// Turns the game calls recorded for framebuffer pairs into GPU work: per pair
// a raster scene of instances (draws, clears, depth-test dispatches), the
// per-instance records and frame constants uploaded, the texture tables the
// raster programs sample (texture-cache slots and framebuffer tile copies),
// the GPU tiles of the draw calls, and the recording of it all. Two owners
// have one each: the frame state (Gfx Thread, when it renders pairs to RDRAM)
// and the workload thread. Not thread-safe: one thread records a renderer at
// a time.

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "hlsl/vector.h"
#include "sorvo/render_interface.h"
#include "vesk_base/vesk_fixed_rect.h"
#include "vesk_base/vesk_gpu_buffers.h"
#include "vesk_dl/vesk_services.h"
#include "vesk_framebuffers/vesk_framebuffer_manager.h"
#include "vesk_framebuffers/vesk_render_target_manager.h"
#include "vesk_programs/vesk_raster_descriptor_sets.h"
#include "vesk_programs/vesk_rsp_descriptor_sets.h"
#include "vesk_programs/vesk_shader_records.h"
#include "vesk_programs/vesk_texture_tables.h"

namespace Vesk {

class RasterShaderCache;
class ShaderLibrary;

// A GPU pass over a workload's vertices that the frame records before its
// draws (the RSP and vertex processors).
class FrameProcessor {
public:
    virtual ~FrameProcessor() = default;
    virtual void recordCommandList(RenderWorker* worker, const ShaderLibrary& library,
                                   const OutputBuffers& outputBuffers) = 0;
};

// The indices of a scene's instances, in drawing order.
struct RasterScene {
    std::vector<uint32_t> instanceIndices;
};

// Where the edges of N64 rectangles land in a widened, scaled target.
// Origins are 1/1024 of the framebuffer width (2048 and above: none).
hlsl::int4 convertFixedRect(const FixedRect& rect, hlsl::float2 resolutionScale, int32_t fbWidth,
                            float aspectRatioScale, float extOriginPercentage, int32_t horizontalMisalignment,
                            uint16_t leftOrigin, uint16_t rightOrigin);
sorvo::RenderViewport convertViewportRect(const FixedRect& rect, hlsl::float2 resolutionScale, int32_t fbWidth,
                                          float aspectRatioScale, float extOriginPercentage,
                                          float horizontalMisalignment, uint16_t leftOrigin, uint16_t rightOrigin);
// The fourth row; the third row made unit length over its first three.
hlsl::float4 viewPositionFrom(const hlsl::float4x4& m);
hlsl::float4 viewDirectionFrom(const hlsl::float4x4& m);
sorvo::RenderColor toRenderColor(hlsl::float4 color);

class FramebufferRenderer {
public:
    enum class InstanceType : uint32_t {
        None = 0,
        // An indexed draw of a projection with a viewport.
        Projection = 2,
        Triangles = 3,
        Rectangle = 4,
        Clear = 5,
        TestZ = 6,
    };

    struct RasterInstance {
        InstanceType type = InstanceType::None;
        // Draws.
        ShaderDescription description;
        const sorvo::RenderPipeline* pipeline = nullptr;
        hlsl::float2 screenScale = {1.0f, 1.0f};
        hlsl::float2 screenOffset = {0.0f, 0.0f};
        sorvo::RenderRect scissor;
        // First index (projections) or first vertex.
        uint32_t firstIndex = 0;
        uint32_t triangleCount = 0;
        // Bit 0: indices from the depth-test output; bit 1: post-blend noise;
        // bit 2: the negative noise pass.
        uint8_t flags = 0;
        // Bounded texture tables: the draw's own sets 1 and 2.
        sorvo::RenderDescriptorSet* textureTable = nullptr;
        sorvo::RenderDescriptorSet* tmemTable = nullptr;
        // Clears: in target pixels; the colour, or the depth in r.
        sorvo::RenderRect clearRect;
        sorvo::RenderColor clearValue;
        // Depth-test dispatches; outputCount grows with the draws that follow.
        interop::RSPVertexTestZCB testParams;
    };

    struct Framebuffer {
        // 256-byte upload-heap constants: FramebufferParams.
        std::unique_ptr<sorvo::RenderBuffer> paramsBuffer;
        std::unique_ptr<FramebufferRendererDescriptorFramebufferSet> depthReadSet;
        std::unique_ptr<FramebufferRendererDescriptorFramebufferSet> depthWriteSet;
        // Targets whose resolved textures the draws sample; nothing adds any.
        std::set<RenderTarget*> readTargets;
        RenderFramebufferStorage* fbStorage = nullptr;
        std::vector<RasterScene> scenes;
        std::vector<uint32_t> sceneOrder;
        sorvo::RenderViewport viewport;
    };

    struct DrawParams {
        RenderWorker* worker = nullptr;
        RenderFramebufferStorage* fbStorage = nullptr;
        Workload* curWorkload = nullptr;
        uint32_t fbPairIndex = 0;
        uint32_t fbWidth = 0;
        uint32_t fbHeight = 0;
        // The pair's size in target pixels.
        uint32_t targetWidth = 0;
        uint32_t targetHeight = 0;
        RasterShaderCache* rasterShaderCache = nullptr;
        hlsl::float2 resolutionScale = {1.0f, 1.0f};
        float aspectRatioSource = 4.0f / 3.0f;
        float aspectRatioTarget = 4.0f / 3.0f;
        float extendedOriginPercentage = 1.0f;
        float horizontalMisalignment = 0.0f;
        uint64_t sequenceId = 0;
        float step = 0.0f;
        bool ubershadersOnly = false;
        bool postBlendNoise = false;
        bool postBlendNoiseNegative = false;
        uint32_t maxGameCalls = UINT32_MAX;
    };

    FramebufferRenderer(RenderWorker* worker, const ShaderLibrary* library);
    ~FramebufferRenderer();
    FramebufferRenderer(const FramebufferRenderer&) = delete;
    FramebufferRenderer& operator=(const FramebufferRenderer&) = delete;

    // The start of a frame's recording.
    void resetFramebuffers(RenderWorker* worker, bool ubershadersVisible, float ditherNoiseStrength,
                           const sorvo::RenderMultisampling& multisampling);
    // Copies the texture cache's slot table.
    void updateTextureCache(TextureCacheServices* cache);
    // The GPU tiles of draw-call tiles [first, first + count): their
    // textures, scales and flags; invalid tiles and tile copies that are gone
    // leave theirs as they were.
    void createGPUTiles(const DrawCallTile* tiles, uint32_t first, uint32_t count, interop::GPUTile* out,
                        const FramebufferManager* manager, TextureCacheServices* cache, uint64_t submissionFrame);
    uint32_t getTextureIndex(const FramebufferManager::TileCopy& copy);
    uint32_t getTextureIndex(RenderTarget* target);
    uint32_t getDestinationIndex();
    // vesk_framebuffer_renderer_draw.cpp: one pair's scene.
    void addFramebuffer(const DrawParams& p);
    // Uploads the instance records and frame constants and binds the tables.
    void endFramebuffers(RenderWorker* worker, const DrawBuffers& drawBuffers, const OutputBuffers& outputBuffers);
    void recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& callerUploaders,
                     FrameProcessor* rspProcessor, FrameProcessor* vertexProcessor, const OutputBuffers& outputBuffers);
    // vesk_framebuffer_renderer_record.cpp
    void recordFramebuffer(RenderWorker* worker, uint32_t index);
    void submitRasterScene(RenderWorker* worker, const Framebuffer& framebuffer, RenderFramebufferStorage* fbStorage,
                           const RasterScene& scene, bool& depthReadOnly);
    bool submitDepthAccess(RenderWorker* worker, RenderFramebufferStorage* fbStorage, bool readOnly, bool& state);
    // Before the recorded list executes.
    void waitForUploaders();
    void advanceFrame() {
        bufferUploader->wait();
        frameParams.frameCount++;
    }
    // The dummies are remade with the next sample count.
    void updateMultisampling();
    void updateShaderViews(const DrawBuffers& drawBuffers, const OutputBuffers& outputBuffers);
    void submitRSPSmoothNormalCompute(RenderWorker* worker, const OutputBuffers& outputBuffers);
    void updateRSPSmoothNormalSet(const DrawBuffers& drawBuffers, const OutputBuffers& outputBuffers);

    // What a slot of the texture table holds this frame.
    struct FramebufferTexture {
        sorvo::RenderTexture* texture = nullptr;
        uint32_t index = 0;
        sorvo::RenderTextureView* view = nullptr;
    };

    TextureCacheTable cacheTable;
    uint32_t textureCount = 0;
    std::vector<RasterInstance> instances;
    // renderIndices and frameParams: written by the recording thread, read by
    // the uploader's copy thread from endFramebuffers until bufferUploader's
    // wait; the writers (resetFramebuffers, advanceFrame) wait first.
    std::vector<interop::RenderIndices> renderIndices;
    std::vector<FramebufferTexture> framebufferTextures;
    std::vector<sorvo::RenderTextureBarrier> textureBarriers;
    std::unique_ptr<BufferUploader> bufferUploader;
    std::vector<std::pair<uint32_t, uint32_t>> smoothNormalJobs;
    sorvo::RenderVertexBufferView drawVertexViews[3];
    sorvo::RenderVertexBufferView rectVertexViews[3];
    sorvo::RenderIndexBufferView faceIndexView;
    sorvo::RenderBuffer* testZBuffer = nullptr;
    sorvo::RenderIndexBufferView testZIndexView;
    BufferPair renderIndicesBuffer;
    BufferPair frameParamsBuffer;
    const sorvo::RenderPipelineLayout* rasterLayout = nullptr;
    const sorvo::RenderPipeline* postBlendAddPipeline = nullptr;
    const sorvo::RenderPipeline* postBlendSubPipeline = nullptr;
    const sorvo::RenderPipeline* postBlendSubNegativePipeline = nullptr;
    std::unique_ptr<FramebufferRendererDescriptorCommonSet> commonSet;
    std::unique_ptr<FramebufferRendererDescriptorTextureSet> textureSet;
    uint32_t textureSetCapacity = 0;
    std::unique_ptr<sorvo::RenderTexture> dummyColorTexture;
    std::unique_ptr<sorvo::RenderTexture> dummyDepthTexture;
    std::unique_ptr<sorvo::RenderTextureView> dummyColorView;
    std::unique_ptr<sorvo::RenderTextureView> dummyDepthView;
    bool dummyColorReady = false;
    bool dummyDepthReady = false;
    std::vector<uint32_t> boundTextureVersions;
    uint32_t boundCacheVersion = 0;
    bool boundReplacementsEnabled = false;
    std::unique_ptr<RSPSmoothNormalDescriptorSet> smoothNormalSet;
    std::unique_ptr<RSPVertexTestZDescriptorSet> vertexTestZSet;
    // Shares renderIndices' ownership (see there).
    interop::FrameParams frameParams;
    const ShaderLibrary* shaderLibrary;
    // The worker's device at construction: every object the renderer makes.
    sorvo::RenderDevice* device;
    std::vector<Framebuffer> framebuffers;
    std::vector<BufferUploader*> uploaders;
    uint32_t framebufferCount = 0;

    // Devices without descriptor indexing (bounded tables): what each
    // draw-call tile samples, by tile index, and the sets the draws bind,
    // reused from frame to frame.
    struct TileTextures {
        sorvo::RenderTexture* texture = nullptr;
        sorvo::RenderTexture* tmem = nullptr;
    };
    TextureTableMode tableMode;
    std::vector<TileTextures> tileTextures;
    std::vector<std::array<std::unique_ptr<FramebufferRendererDescriptorTextureSet>, 2>> boundedSets;
    uint32_t boundedSetCount = 0;
    // What a slot samples when its tile has no texture: an opaque black texel
    // and a TMEM image of zeros, made once.
    std::unique_ptr<sorvo::RenderTexture> tableDummyTexture;
    std::unique_ptr<sorvo::RenderTexture> tableDummyTMEM;
    std::unique_ptr<sorvo::RenderBuffer> tableDummyUpload;
    bool tableDummiesReady = false;

private:
    void updateShaderDescriptorSet(const DrawBuffers& drawBuffers);
    void updateRSPVertexTestZSet(const DrawBuffers& drawBuffers, const OutputBuffers& outputBuffers);
    // The 2D texture and TMEM image of a cache slot as the tables bind them.
    TileTextures cacheSlotTextures(uint32_t index) const;
    // Each draw's own texture and TMEM sets, from its tiles' textures.
    void fillBoundedTables();
    // Once per texture per frame.
    void addTextureBarrier(sorvo::RenderTexture* texture);
};

} // namespace Vesk
