#pragma once
// What the display-list front end relies on of the renderer application's
// workers, workloads and queues, as interfaces. The application implements
// them; the front end's tests use recording fakes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "hlsl/interop.h"
#include "hlsl/vector.h"
#include "vesk_base/vesk_command_warning.h"
#include "vesk_base/vesk_gpu_buffers.h"
#include "vesk_base/vesk_vi.h"
#include "vesk_dl/vesk_debugger_records.h"
#include "vesk_dl/vesk_draw_data.h"
#include "vesk_dl/vesk_framebuffer_pair.h"
#include "vesk_dl/vesk_light_manager.h"

namespace Vesk {

class State;

// The framebuffer layer's snapshot of framebuffer bytes and its pool of
// changes uploaded from RDRAM; the front end only hands them on.
class FramebufferStorage;
class FramebufferChangePool;

// A GPU lane: one command queue, one command list and one fence.
class RenderWorker {
public:
    virtual ~RenderWorker() = default;
    // The device the lane's queue belongs to; GPU objects the lane's work
    // needs are created on it.
    virtual sorvo::RenderDevice* device() const = 0;
    virtual sorvo::RenderCommandList* commandList() = 0;
    virtual void begin() = 0;
    virtual void end() = 0;
    // Executes the command list with no semaphores and signals the fence.
    virtual void execute() = 0;
    // Waits for the fence.
    virtual void wait() = 0;
};

// Begins the worker's command list; at the end of the scope ends it, executes
// it and waits for it.
class RenderWorkerExecution {
public:
    explicit RenderWorkerExecution(RenderWorker* worker) : worker(worker) { worker->begin(); }
    ~RenderWorkerExecution() {
        worker->end();
        worker->execute();
        worker->wait();
    }
    RenderWorkerExecution(const RenderWorkerExecution&) = delete;
    RenderWorkerExecution& operator=(const RenderWorkerExecution&) = delete;

private:
    RenderWorker* worker;
};

// Copies the changed part of CPU arrays into device-local buffers, growing the
// buffers when an array outgrew them. Callers submit, record the three steps
// into a command list, and wait before that list executes.
class BufferUploader {
public:
    // One array; elements [begin, end) changed since its last upload. Valid when
    // bytes is set and begin < end; an invalid upload still allocates a pair
    // that never was, so that its views can always be bound.
    struct Upload {
        const void* bytes = nullptr;
        uint64_t begin = 0;
        uint64_t end = 0;
        // Bytes per element.
        uint64_t stride = 0;
        // sorvo::RenderBufferFlag bits of the device-local buffer.
        uint32_t bufferFlags = 0;
        // One formatted view per entry.
        std::vector<sorvo::RenderFormat> formats;
        BufferPair* bufferPair = nullptr;
    };

    virtual ~BufferUploader() = default;
    virtual void submit(RenderWorker* worker, const std::vector<Upload>& uploads) = 0;
    virtual void commandListBeforeBarriers(sorvo::RenderCommandList* commandList) = 0;
    virtual void commandListCopyResources(sorvo::RenderCommandList* commandList) = 0;
    virtual void commandListAfterBarriers(sorvo::RenderCommandList* commandList) = 0;
    // Blocks until the submitted uploads are done.
    virtual void wait() = 0;
};

// A sprite command drawn by the S2DEX background path: where its first call
// landed and how many calls it made.
struct SpriteCommandRecord {
    uint32_t pairIndex = 0;
    uint32_t projectionIndex = 0;
    uint32_t callIndex = 0;
    uint32_t callCount = 0;
    uint64_t command = 0;
};

// The work recorded between two full syncs. The front end fills the workload
// in the write slot on the Gfx Thread; the workload thread reads it only after
// the full sync handed the slot over, so no field is locked.
class Workload {
public:
    virtual ~Workload() = default;

    // Set by the full sync when it hands the workload over.
    // The full-sync count; the workload queue waits for it.
    uint64_t workloadId = 0;
    // The present that must have been shown before this workload is drawn.
    uint64_t presentId = 0;
    // Queued again unchanged while the debugger pauses.
    bool repeat = false;
    float ditherNoiseStrength = 1.0f;
    // S then T, in pixels.
    hlsl::float2 texcoordWrapPoint = {0.0f, 0.0f};
    // The game's logical frame rate; 0 when unknown.
    uint32_t gameRate = 0;
    // The framebuffer the VI showed when the workload was closed; zero when
    // nothing was shown.
    hlsl::uint2 viFbSize = {0, 0};
    DebuggerRenderer debuggerRenderer;
    DebuggerCamera debuggerCamera;
    // The GPU copies of the draw-data arrays and the buffers the vertex passes
    // fill from them: grown and uploaded by the workload, bound by the frame
    // renderers.
    DrawBuffers drawBuffers;
    OutputBuffers outputBuffers;
    // Transform group id -> world transforms with that id, in index order, and
    // the world transforms of no group; filled by game-frame matching on the
    // workload thread, emptied when the workload is recorded again.
    std::multimap<uint32_t, uint32_t> transformIdMap;
    std::vector<uint32_t> transformsWithoutId;

    // Reuses the last pair when it is empty, else appends one (reserving twice
    // the count when short); the pair is reset and gets the images. True when
    // a pair was appended.
    virtual bool addFramebufferPair(uint32_t colorAddress, uint8_t fmt, uint8_t siz, uint16_t width,
                                    uint32_t depthAddress) = 0;
    // The pair being recorded: count - 1, or 0 when there is none.
    virtual uint32_t currentFramebufferPairIndex() const = 0;
    virtual uint32_t framebufferPairCount() const = 0;
    virtual FramebufferPair& framebufferPair(uint32_t index) = 0;
    virtual uint32_t submittedFramebufferPairCount() const = 0;
    // Counts one more pair as submitted.
    virtual void markFramebufferPairSubmitted() = 0;
    // The draw-call counter: returns its value and increments it.
    virtual uint32_t nextCallIndex() = 0;
    virtual void addVertexTestZCount(uint32_t vertices) = 0;
    virtual void addSpriteCommand(const SpriteCommandRecord& record) = 0;
    virtual void addCommandWarning(const CommandWarning& warning) = 0;
    // The draw-data arrays the RSP and RDP append to.
    virtual DrawData& drawData() = 0;

    // The framebuffer bytes stored for this workload and the changes uploaded
    // from RDRAM while it is recorded.
    virtual FramebufferStorage& framebufferStorage() = 0;
    virtual FramebufferChangePool& framebufferChangePool() = 0;

    // Starts recording with this submission id: every list empty.
    virtual void begin(uint64_t submissionId) = 0;
    // The id begin received; the texture side's submission frame.
    virtual uint64_t submissionId() const = 0;
    // Which part of each draw-data array changed since the last upload.
    virtual void updateDrawDataRanges() = 0;
    // Queues the changed ranges of the draw-data arrays on the uploader.
    virtual void uploadDrawData(RenderWorker* worker, BufferUploader* uploader) = 0;
    // Queues the changed ranges of the view-projection and world transforms.
    virtual void uploadTransforms(RenderWorker* worker, BufferUploader* uploader) = 0;
    // Grows the GPU output buffers to the workload's sizes.
    virtual void updateOutputBuffers(RenderWorker* worker) = 0;
    // The next upload starts where this one ended.
    virtual void nextDrawDataRanges() = 0;

    // The vertex passes start again from the first vertex: the screen-space
    // outputs, respectively the world-space ones.
    void resetRSPOutputBuffers() {
        for (uint32_t i = OutputBuffers::ScreenPos; i <= OutputBuffers::ScreenCol; i++) {
            outputBuffers.buffers[i].computedSize = 0;
        }
    }
    void resetWorldOutputBuffers() {
        for (uint32_t i = OutputBuffers::WorldPos; i <= OutputBuffers::WorldVel; i++) {
            outputBuffers.buffers[i].computedSize = 0;
        }
    }
};

// The switches of the application's user, emulator and enhancement
// configurations that the front end reads. Answered live: the developer
// inspector edits the records in place.
class ConfigurationServices {
public:
    virtual ~ConfigurationServices() = default;
    // Developer diagnostics (command warnings) are recorded only when on.
    virtual bool developerMode() const = 0;
    // "framebuffer.copyWithGPU": TMEM loads look for framebuffer tile copies
    // and TMEM regions only when on.
    virtual bool copyWithGPU() const = 0;
    // "rect.fixRectLR": rectangles snap their lower-right edge onto the
    // scissor's when within one pixel.
    virtual bool fixRectLR() const = 0;
    // "f3dex.forceBranch": every depth and w branch is taken.
    virtual bool forceBranch() const = 0;
    // "s2dex.fixBilerpMismatch": an object render mode's bilinear flag counts
    // only while the RDP filters bilinearly.
    virtual bool fixBilerpMismatch() const = 0;
    // "s2dex.framebufferFastPath": a background is first tried as one
    // rectangle through the replacement and framebuffer-copy checks.
    virtual bool framebufferFastPath() const = 0;
    // "framebuffer.renderToRAM": the full sync renders pairs itself and
    // writes them back to RDRAM (unless a list asked otherwise).
    virtual bool renderToRAM() const = 0;
    // "framebuffer.reinterpretFixULS".
    virtual bool reinterpretFixULS() const = 0;
    // "presentation.mode": 0 console, 1 skip buffering, 2 present early.
    virtual int32_t presentationMode() const = 0;
    // "textures.scaleLOD".
    virtual bool scaleLOD() const = 0;
    // The user's three-point filtering switch.
    virtual bool threePointFiltering() const = 0;
    // The user's 2D upscaling: 0 original, 1 scaled rectangles only, 2 all.
    virtual int32_t upscale2D() const = 0;
    // "dither.postBlendNoise" and "dither.postBlendNoiseNegative": noise
    // dither added after blending to rectangles that dither with noise.
    virtual bool postBlendNoise() const = 0;
    virtual bool postBlendNoiseNegative() const = 0;
};

// One slot of the texture cache as the raster programs sample it: the decoded
// texture (two-dimensional) and the raw TMEM image (one-dimensional, one
// 8-bit texel per TMEM byte), which stands in when there is no decoded one.
// Either may be null.
struct TextureCacheEntry {
    sorvo::RenderTexture* texture = nullptr;
    sorvo::RenderTexture* tmem = nullptr;
};

// The texture cache's slot table as a frame renderer copies it once per frame.
// Vectors are indexed by slot; the textures stay alive while the cache is
// locked (incrementLock), however the table changes meanwhile.
struct TextureCacheTable {
    // Per-slot change counters and the whole table's; both only grow.
    std::vector<uint32_t> versions;
    uint32_t version = 0;
    std::vector<TextureCacheEntry> textures;
    // The replacement of each slot, or null.
    std::vector<sorvo::RenderTexture*> replacements;
    std::vector<uint32_t> freeSlots;
    bool replacementsEnabled = false;
};

// What the front end and the frame renderers ask of the texture cache.
class TextureCacheServices {
public:
    virtual ~TextureCacheServices() = default;
    // Whether a loaded texture pack holds a replacement for the hash.
    virtual bool hasReplacement(uint64_t hash) const = 0;
    // Blocks until the queued TMEM uploads are done.
    virtual void waitForGPUUploads() = 0;
    // Evicts textures no workload used for long enough; fills `hashes` with
    // theirs and returns whether any were evicted.
    virtual bool evict(uint64_t submissionId, std::vector<uint64_t>& hashes) = 0;
    // While locked, evicted textures stay alive.
    virtual void incrementLock() = 0;
    virtual void decrementLock() = 0;

    // Copies the slot table under the cache's mutex.
    virtual void copyTable(TextureCacheTable& table) = 0;
    // Looks the hash up and marks its slot used in that frame (a workload's
    // submission id); false when no slot holds it. The texture scale is the
    // replacement's size over the TMEM texture's ((1, 1) without one); the
    // dimensions are width, height and the replacement's mip levels (1
    // without one); shiftHalf: the replacement came with its pack's half
    // shift.
    virtual bool useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex) = 0;
    virtual bool useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex, interop::float2& textureScale,
                            interop::float3& textureDimensions, bool& hasReplacement, bool& hasMipmaps,
                            bool& shiftHalf) = 0;
    // The slot's textures; both null for a free or unknown slot.
    virtual TextureCacheEntry textureEntry(uint32_t index) = 0;
};

// The textures the full sync uploads for the tiles of a workload, by hash.
// Each upload is queued once per hash. The frame state is what texture dumps
// read: its TMEM, the load recorded per TMEM word, and RDRAM. Gfx Thread.
class TextureManagerServices {
public:
    virtual ~TextureManagerServices() = default;
    // Registers a replacement hash without TMEM data.
    virtual void uploadEmpty(uint64_t submissionId, uint16_t width, uint16_t height, uint64_t hash) = 0;
    // Hashes (XXH3-64) and queues bytes [offset, offset + size) of the RDP's
    // TMEM (offset + size never pass 4096); returns the hash. A tile the GPU
    // samples from raw TMEM gives its sample size and TLUT mode (for dumps); a
    // palette gives width 0.
    virtual uint64_t uploadTMEM(const State& state, const LoadTile& tile, uint64_t submissionId, uint16_t offset,
                                uint16_t size, uint16_t width, uint16_t height, uint32_t tlut) = 0;
    // Hashes and queues the texture the tile samples from the RDP's TMEM;
    // returns the hash.
    virtual uint64_t uploadTexture(const State& state, const LoadTile& tile, uint64_t submissionId, uint16_t width,
                                   uint16_t height, uint32_t tlut) = 0;
    // Forgets evicted hashes so they are uploaded again.
    virtual void removeHashes(const std::vector<uint64_t>& hashes) = 0;
    // Texture dumping for pack authors: the files of every texture seen from
    // now on go into the (existing) folder; every texture is written again
    // after a folder is chosen. An empty path stops dumping.
    virtual void setDumpFolder(const std::filesystem::path& folder) = 0;
};

// The raster pipelines of the shader descriptions a workload uses.
class RasterShaderCacheServices {
public:
    virtual ~RasterShaderCacheServices() = default;
    // Queues the pipeline for background compilation unless it was already.
    virtual void submit(const ShaderDescription& description) = 0;
    // Blocks until the ubershader pipelines exist.
    virtual void waitForPipelineCreation() = 0;
};

// The GPU side of the frame state: its own framebuffer renderer, the render
// targets it draws pairs into when the full sync renders them to RDRAM, and
// the vertex processor those pairs need. Gfx Thread only.
class FrameRendererServices {
public:
    virtual ~FrameRendererServices() = default;
    // The render targets' sample count: 1, 2, 4 or 8.
    virtual uint32_t sampleCount() const = 0;
    // The shader library draws into HDR targets.
    virtual bool outputsHDR() const = 0;
    // Rebuilds what depends on the antialiasing setting: the multisampling
    // pattern, every GPU framebuffer and render target, the spare depth
    // target and the renderer's own state. The queues are idle.
    virtual void updateMultisampling() = 0;
    // Records the GPU vertex transform of the workload (weights 0 and 1).
    virtual void processRSP(RenderWorker* worker, Workload& workload) = 0;
    // Sizes the color and depth targets of every pair that has drawn bounds
    // (a pair without a depth image borrows the spare depth target), then
    // every depth target to its color target.
    virtual void prepareTargets(Workload& workload) = 0;
    // Starts a batch of pairs: the change pool reset, the worker's command
    // list begun, framebuffer operations and the renderer's framebuffers reset.
    virtual void beginPairs(RenderWorker* worker, Workload& workload) = 0;
    // Renders pairs [first, end) of the workload into their targets (none
    // executes the pending uploads and vertex processing only), executes the
    // worker and copies the drawn rows into RDRAM.
    virtual void renderPairsToRAM(RenderWorker* worker, Workload& workload, uint32_t first, uint32_t end) = 0;
    // After a workload rendered to RDRAM.
    virtual void advanceFrame() = 0;
};

// A material preset of the developer tools that matches a game call.
struct MaterialMatch {
    // Fields whose bit is set in enabledAttributes replace the call's.
    interop::ExtraParams params;
    uint8_t interpolationEnabled = 1;
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    float lightScale = 1.0f;
    // The enabled lights of the lights preset the material names.
    std::vector<interop::PointLight> lights;
};

// The renderer's developer tools as the frame state uses them. Gfx Thread.
class DeveloperToolsServices {
public:
    virtual ~DeveloperToolsServices() = default;
    // The frame-state inspector; may change the pause switch.
    virtual void inspect(State* state) = 0;
    virtual bool paused() const = 0;
    // The framebuffer the debugger views: its selection (negative for none)
    // and address.
    virtual int32_t viewedFramebufferIndex() const = 0;
    virtual uint32_t viewedFramebufferAddress() const = 0;
    virtual DebuggerCamera debuggerCamera() const = 0;
    virtual DebuggerRenderer debuggerRenderer() const = 0;
    // Appends every enabled light of every enabled lights preset.
    virtual void presetLights(std::vector<interop::PointLight>& lights) const = 0;
    // The material presets matching the call, in order; `matches` is emptied first.
    virtual void findMaterials(const DrawCall& call, const DrawData& data, std::vector<MaterialMatch>& matches) = 0;
};

// A ring of four workloads; the front end records into the write slot.
class WorkloadQueue {
public:
    virtual ~WorkloadQueue() = default;
    virtual Workload& writeWorkload() = 0;
    virtual Workload& workloadAt(uint32_t slot) = 0;
    virtual uint32_t writeCursor() const = 0;
    // Hands the write slot to the workload thread; waits while the ring is full.
    virtual void advanceToNextWorkload() = 0;
    virtual uint32_t previousWriteCursor() const = 0;
    virtual void repeatLastWorkload() = 0;
    // Blocks until that id was processed or the queue stops.
    virtual void waitForWorkloadId(uint64_t id) = 0;
    virtual void waitForIdle() = 0;
};

// One queued VI presentation.
struct Present {
    VI vi;
    std::vector<uint8_t> storage;
    std::vector<FramebufferOperation> fbOperations;
    uint32_t debuggerFramebufferAddress = 0;
    bool debuggerFramebufferEnabled = false;
    bool repeat = false;
    uint64_t presentId = 0;
    uint64_t workloadId = 0;
};

// A ring of four presents shared with the present thread under `mutex()`.
class PresentQueue {
public:
    virtual ~PresentQueue() = default;
    virtual Present& writePresent() = 0;
    virtual Present& presentAt(uint32_t slot) = 0;
    virtual std::mutex& mutex() = 0;
    // Changes of framebuffers the CPU wrote while they were shown.
    virtual FramebufferChangePool& framebufferChangePool() = 0;
    // The F3 developer switch: present straight from RDRAM.
    virtual bool presentFromRDRAM() const = 0;
    virtual void advanceToNextPresent() = 0;
    virtual uint32_t previousWriteCursor() const = 0;
    virtual void repeatLastPresent() = 0;
    virtual void waitForPresentId(uint64_t id) = 0;
    virtual void waitForIdle() = 0;
};

} // namespace Vesk
