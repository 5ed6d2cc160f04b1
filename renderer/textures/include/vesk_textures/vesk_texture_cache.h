#pragma once
// Every GPU texture the renderer samples for the game: one per TMEM hash,
// decoded from TMEM on the GPU, and the replacement textures of texture packs.
//
// Threads:
// - "Vesk Texture", the upload thread: takes every queued TMEM upload, stream
//   result and replacement check in one pass, copies TMEM on the copy queue,
//   decodes it on the direct queue, loads the replacement files a pass needs at
//   once, waits for the GPU and only then publishes the textures in the map.
// - "Vesk Stream" threads: read and decode streamed and preloaded replacement
//   files, newest request first, each on its own copy lane.
// - The Gfx Thread queues uploads (through the texture manager), waits for
//   them, evicts, loads and edits packs; the workload thread looks textures up
//   and copies the slot lists under cacheMutex.
//
// Locks: cacheMutex guards textureMap (and its replacement map with every pack
// table), lockCount and packGeneration; uploadMutex the three upload queues;
// streamRequestMutex the stream requests and busyStreamThreads;
// streamStatsMutex the load statistics; uploadPoolMutex the growth of the TMEM
// staging buffers. Order: cacheMutex before uploadMutex or streamRequestMutex;
// no other pair is ever held together. File systems are read outside the locks
// through shared pointers, so a pack cleared meanwhile stays readable until its
// last reader lets go; everything a pass or a stream thread made for a pack
// load that has since been replaced is dropped, never registered.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hlsl/interop.h"
#include "sorvo/render_interface.h"
#include "vesk_dl/vesk_device_render_worker.h"
#include "vesk_dl/vesk_services.h"
#include "vesk_textures/vesk_filesystem.h"
#include "vesk_textures/vesk_replacement_database.h"
#include "vesk_textures/vesk_texture.h"
#include "vesk_textures/vesk_texture_decode.h"
#include "vesk_textures/vesk_texture_map.h"

namespace Vesk {

// One queued TMEM upload.
struct TextureUpload {
    uint64_t hash = 0;
    uint64_t creationFrame = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t tlut = 0;
    LoadTile loadTile;
    // A whole TMEM image (4096 bytes), or nothing for an empty upload.
    std::vector<uint8_t> bytesTMEM;
    bool decodeTMEM = false;
};

// A replacement check: the texture-map slot of `path.hash` should show the
// pack file `path` names. Stamped with the pack load it was resolved in.
struct ReplacementCheck {
    ReplacementResolvedPath path;
    uint64_t packGeneration = 0;
};

class TextureCache : public TextureCacheServices {
public:
    // A file for the stream threads, with the pack it is read from.
    struct StreamDescription {
        uint32_t directoryIndex = 0;
        std::string relativePath;
        // Queued by pack loading rather than by a check.
        bool fromPreload = false;
        std::shared_ptr<const FileSystem> fileSystem;
        uint64_t packGeneration = 0;
    };

    // A decoded file, already copied to the GPU.
    struct StreamResult {
        std::unique_ptr<Texture> texture;
        uint32_t directoryIndex = 0;
        std::string relativePath;
        bool fromPreload = false;
        uint64_t packGeneration = 0;
    };

    // vesk_texture_streaming.cpp
    class StreamThread {
    public:
        explicit StreamThread(TextureCache* textureCache);
        // Stops after the current request and joins.
        ~StreamThread();
        StreamThread(const StreamThread&) = delete;
        StreamThread& operator=(const StreamThread&) = delete;

    private:
        void loop();

        // "Vesk Stream Worker": a copy lane on the cache's device.
        DeviceRenderWorker worker;
        TextureCache* textureCache;
        // Written by the destructor (then every waiter is woken), read by loop.
        std::atomic<bool> running{true};
        // Staging buffer of the current decode; this thread only.
        std::unique_ptr<sorvo::RenderBuffer> uploadBuffer;
        std::thread thread;
    };

    // vesk_texture_cache.cpp
    // The workers belong to the caller and outlive the cache.
    TextureCache(DeviceRenderWorker* directWorker, DeviceRenderWorker* copyWorker, uint32_t streamThreadCount,
                 const TextureDecodePipeline& decodePipeline);
    ~TextureCache() override;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Copies `byteCount` bytes (none when null or 0) into a new upload and
    // wakes the upload thread.
    void queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, int byteCount, int width,
                            int height, uint32_t tlut, const LoadTile& loadTile, bool decodeTMEM);
    // Blocks until every upload queued so far is in the texture map.
    void waitForGPUUploads() override;
    bool useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex, interop::float2& textureScale,
                    interop::float3& textureDimensions, bool& hasReplacement, bool& hasMipmaps,
                    bool& shiftHalf) override;
    bool useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex) override;
    Texture* getTexture(uint32_t index);
    // The slot table for a frame renderer, copied under cacheMutex.
    void copyTable(TextureCacheTable& table) override;
    TextureCacheEntry textureEntry(uint32_t index) override;
    bool evict(uint64_t frame, std::vector<uint64_t>& evictedHashes) override;
    // While the count is above 0 evicted textures stay alive; they are deleted
    // when it returns to 0.
    void incrementLock() override;
    void decrementLock() override;
    // The replacement pool's limit; applied at the next upload pass.
    void setReplacementPoolMaxSize(uint64_t bytes);
    // Whether lookups and the slot table hand out replacements (the developer
    // switch turns them off).
    void setReplacementsEnabled(bool enabled);
    void getReplacementPoolStats(uint64_t& used, uint64_t& cached, uint64_t& limit);

    // vesk_texture_streaming.cpp
    // Optionally drops the queued stream requests, then returns (polling every
    // millisecond) once none is queued and every stream thread waits.
    void waitForAllStreamThreads(bool clearQueue);
    void addStreamLoadTime(uint64_t microseconds);
    // Microseconds per file read, 0 before any.
    uint64_t getAverageStreamLoadTime();
    void resetStreamPerformanceCounters();

    // vesk_texture_packs.cpp
    // Replaces the loaded packs by the list, the last one winning. False (with
    // one line) at the first entry that cannot be opened; nothing stays loaded
    // then. Waits for the preloaded files without holding cacheMutex.
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories);
    bool loadReplacementDirectory(const ReplacementDirectory& directory);
    void clearReplacementDirectories();
    // Queues a check for every texture of the map that a loaded pack replaces;
    // a nonzero onlyHash limits it to the textures whose hash for a pack equals it.
    void reloadReplacements(bool clearQueued, uint64_t onlyHash);
    // Appends at most one check for the texture: the file of the last pack that
    // replaces it, looked up by its hash at each pack's version. Caller holds
    // cacheMutex.
    void addResolvedPaths(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut, const LoadTile& loadTile,
                          const std::vector<uint8_t>& bytesTMEM, bool decodeTMEM, std::vector<ReplacementCheck>& checks,
                          uint64_t onlyHash);
    bool hasReplacement(uint64_t hash) const override;

    // vesk_texture_pack_editing.cpp
    // Editing a pack works only while exactly one folder pack is loaded; each
    // edit is looked up again and installed by the next upload pass.
    bool addReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift);
    bool saveReplacementDatabase();
    void setReplacementDefaultShift(ReplacementShift shift);
    void setReplacementDefaultOperation(ReplacementOperation operation);
    void setReplacementShift(uint64_t hash, ReplacementShift shift);
    void setReplacementOperation(uint64_t hash, ReplacementOperation operation);
    void removeUnusedEntriesFromDatabase();

    // vesk_texture_images.cpp
    // Textures from image files. Each records its copies on the command list
    // and leaves the staging buffer in uploadResource; the caller submits,
    // waits, then frees the buffer. The texture is left in the copy-destination
    // layout. Files come from packs: sizes are checked against the bytes given,
    // and what the device cannot hold is refused with one line.
    // PNG or DDS by their signatures; null for anything else or a failure.
    static std::unique_ptr<Texture> loadTextureFromBytes(sorvo::RenderDevice* device,
                                                         sorvo::RenderCommandList* commandList,
                                                         const std::vector<uint8_t>& bytes,
                                                         std::unique_ptr<sorvo::RenderBuffer>& uploadResource,
                                                         sorvo::RenderPool* pool, std::mutex* poolMutex);
    // `height` rows of `rowPitch` bytes of 8-bit RGBA pixels.
    static bool setRGBA32(Texture* texture, sorvo::RenderDevice* device, sorvo::RenderCommandList* commandList,
                          const uint8_t* bytes, size_t byteCount, uint32_t width, uint32_t height, uint32_t rowPitch,
                          std::unique_ptr<sorvo::RenderBuffer>& uploadResource, sorvo::RenderPool* pool,
                          std::mutex* poolMutex);
    // Every mip level of a DDS file image.
    static bool setDDS(Texture* texture, sorvo::RenderDevice* device, sorvo::RenderCommandList* commandList,
                       const uint8_t* bytes, size_t byteCount, std::unique_ptr<sorvo::RenderBuffer>& uploadResource,
                       sorvo::RenderPool* pool, std::mutex* poolMutex);

    // vesk_low_mip_cache_upload.cpp
    // Stages a whole low-mip cache file in uploadBuffer and records a copy into
    // a new texture per record whose path `textures` does not hold yet (no
    // submission). False, keeping nothing of the file, when it is rejected.
    static bool setLowMipCache(sorvo::RenderDevice* device, sorvo::RenderCommandList* commandList,
                               const uint8_t* data, size_t size, std::unique_ptr<sorvo::RenderBuffer>& uploadBuffer,
                               LowMipCacheTextureMap& textures, uint64_t& totalMemory);

    // The slots, the replacement map and the pack tables; read and written only
    // under cacheMutex (the frame renderer copies the slot lists under it).
    TextureMap textureMap;
    mutable std::mutex cacheMutex;

private:
    struct UploadPass;
    friend void setReplacementTextureOperationOrShift(TextureCache& textureCache, uint64_t hash,
                                                      ReplacementTexture texture);

    // vesk_texture_cache.cpp
    // One lock fewer; deletes the evicted textures at 0. Caller holds cacheMutex.
    void releaseLockLocked();

    // vesk_texture_upload_thread.cpp
    void uploadThreadLoop();
    // One pass; false when it found nothing to do.
    bool runUploadPass(UploadPass& pass);
    void takeQueuedWork(UploadPass& pass);
    void registerStreamResults(UploadPass& pass);
    void recordTMEMUploads(UploadPass& pass);
    void resolveChecks(UploadPass& pass);
    void loadCheckFiles(UploadPass& pass);
    void recordDecodes(UploadPass& pass);
    void publishPass(UploadPass& pass);

    // vesk_texture_pack_editing.cpp
    // Changes a pack-wide setting of the editable pack (when there is one),
    // then looks every texture up again.
    template <typename Edit>
    void editPack(Edit edit);

    // vesk_texture_packs.cpp
    // Caller holds cacheMutex.
    void reloadReplacementsLocked(bool clearQueued, uint64_t onlyHash);
    // Queues the requests and wakes the stream threads.
    void pushStreamRequests(std::vector<StreamDescription>& requests);
    // Records, submits and waits for copyCommandList (Gfx Thread).
    void executeCopyCommandList();

    const TextureDecodePipeline decodePipeline;

    // Guarded by uploadMutex: queued by the Gfx Thread, the stream threads and
    // pack reloading; taken by the upload thread. An upload leaves the queue
    // only once its texture is in the map.
    std::vector<TextureUpload> tmemUploadQueue;
    std::vector<ReplacementCheck> pendingReplacementChecks;
    std::vector<StreamResult> streamResults;
    std::mutex uploadMutex;
    std::condition_variable uploadWake;
    std::condition_variable uploadDone;

    // Upload thread only (grown under uploadPoolMutex): one staging buffer and
    // one decode set per upload of a pass, reused by every pass.
    std::vector<std::unique_ptr<sorvo::RenderBuffer>> tmemUploadBuffers;
    std::vector<std::unique_ptr<TextureDecodeDescriptorSet>> decodeDescriptorSets;
    std::mutex uploadPoolMutex;

    // Guarded by streamRequestMutex.
    std::deque<StreamDescription> streamRequests;
    // Stream threads not waiting; starts at the thread count.
    int32_t busyStreamThreads = 0;
    std::mutex streamRequestMutex;
    std::condition_variable streamRequestWake;

    // Guarded by streamStatsMutex.
    uint64_t streamLoadMicroseconds = 0;
    uint64_t streamLoadCount = 0;
    std::mutex streamStatsMutex;

    // Guarded by cacheMutex. A pack load or clear starts a new generation.
    uint32_t lockCount = 0;
    uint64_t packGeneration = 0;

    DeviceRenderWorker* directWorker;
    DeviceRenderWorker* copyWorker;
    // Gfx Thread only: low-mip caches at pack loading and editing.
    std::unique_ptr<sorvo::RenderCommandList> copyCommandList;
    std::unique_ptr<sorvo::RenderCommandFence> copyFence;
    // Upload thread: each pass's copy submission signals it, its direct
    // submission waits on it.
    std::unique_ptr<sorvo::RenderCommandSemaphore> copyToDirectSemaphore;
    std::unique_ptr<sorvo::RenderPool> uploadPool;

    // Written with release order by the destructor, read with acquire order by
    // the upload thread after each pass.
    std::atomic<bool> uploadThreadActive{false};
    std::thread uploadThread;
    std::list<std::unique_ptr<StreamThread>> streamThreads;
};

// vesk_texture_pack_editing.cpp
// Stores an edited database entry and looks up again the textures it names.
// Caller holds cacheMutex.
void setReplacementTextureOperationOrShift(TextureCache& textureCache, uint64_t hash, ReplacementTexture texture);

// vesk_texture_formats.cpp
// The hardware format of a DXGI format number; unknown (0) for formats without
// a counterpart.
sorvo::RenderFormat toRenderFormat(uint32_t dxgiFormat);

} // namespace Vesk
