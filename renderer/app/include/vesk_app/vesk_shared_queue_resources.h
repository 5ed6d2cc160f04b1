#pragma once
// What the workload thread, the present thread and the application share: the
// swap chain's size and refresh rates, copies of the three configurations with
// their change flags, the frame-progress table through which the two threads
// hand interpolated frames to each other, and the locks around them.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "hlsl/vector.h"
#include "vesk_app/vesk_configuration.h"
#include "vesk_app/vesk_thread_points.h"

namespace Vesk {

// The interpolated frames of one presentation: drawn by the workload thread,
// shown by the present thread.
struct FrameProgress {
    // Frames the present showing the set (the last one to) has shown; each
    // present of the set counts from 0.
    uint32_t presentedCount = 0;
    uint32_t renderedCount = 0;
    uint32_t frameCount = 0;
    // The workload thread draws no more frames for this presentation.
    bool finished = false;
};

// The renderer's lock order, for every thread that takes its locks (the
// workload, present and idle threads, the Gfx Thread, the main thread, and the
// threads of the texture cache, the raster shader cache and the buffer
// uploaders): a thread holding one of these takes only those after it.
//   1. a ring's lock for a whole item: the present ring's presentMutex or the
//      workload ring's renderMutex (no thread holds both);
//   2. configurationMutex;
//   3. frameTurnMutex, then frameMutex (both through lockFrame), then the
//      workload ring's workerMutex;
//   4. the present ring's fbChangesMutex;
//   5. the present ring's inspectorMutex, then the inspector's own frameMutex,
//      then the mutex of a developer tool's dialog results record (the game
//      editor's, the debugger's or a preset inspector's), then the present
//      ring's inspectorListMutex;
//   6. progressMutex, then targetMutex;
//   7. the queue framebuffers' recordsMutex;
//   8. the texture cache's cacheMutex, then its uploadMutex; a buffer
//      uploader's uploadMutex, then its idleMutex; the raster shader cache's
//      submissionMutex, descriptionMutex and shaderMapMutex, none of them held
//      while another lock is taken.
// The others are leaves, held while no other lock is taken: the id locks (the
// present ring's presentIdMutex, the workload ring's workloadIdMutex), the
// rings' cursor locks, the workload ring's idleMutex, a profiling timer's
// historyMutex, the texture cache's uploadPoolMutex, streamRequestMutex and
// streamStatsMutex, the ubershader's firstPipelineMutex and the file dialogs'
// services lock. So are the host UI's locks (its state lock and those the UI
// orders after it): the present thread takes them inside the UI's draw hook,
// under 1 and 3, and the UI takes none of these while it holds them.
// A wait ranks as the locks the awaited thread takes before it is done. The
// workload thread waits under configurationMutex for the present under way to
// end (`presenting`), and that present takes only locks after 2: no thread
// takes configurationMutex while it holds one of them (the game editor copies
// what it reads of the queue threads' state before it takes the inspector
// lock). The present thread waits for the workload thread's frames and ids,
// and the workload thread for presents, each holding only its lock of 1; the
// Gfx Thread and the main thread wait for the rings holding none. The threads
// of the texture cache, the raster shader cache and the buffer uploaders take
// only the locks of 8 and leaves, so a wait for them may hold anything before
// 8 (the game editor waits for a pack load under 5, the workload thread for
// its uploads under 3).
class SharedQueueResources {
public:
    // Guards everything down to userConfigSaveable.
    std::mutex configurationMutex;
    // Written by the present thread and at set-up; read by the workload thread
    // and the game editor (Gfx Thread).
    uint32_t swapChainWidth = 0;
    uint32_t swapChainHeight = 0;
    uint32_t displayRefreshRate = 0;
    // What the swap chain last reported as the display's rate, 0 for none:
    // written by the present thread, which alone may ask the swap chain (it
    // recreates it on a resize); read by the game editor.
    uint32_t swapChainRefreshRate = 0;
    // Written by the workload thread; read by the present thread.
    hlsl::float2 resolutionScale = {1.0f, 1.0f};
    uint32_t targetRate = 0;
    // The game's logical rate of the last workload; written by the workload
    // thread, read by the present thread for pacing.
    uint32_t gameRate = 0;
    // Written by the application (Gfx Thread); read by both queue threads.
    UserConfiguration userConfig;
    EnhancementConfiguration enhancementConfig;
    EmulatorConfiguration emulatorConfig;
    bool swapChainSizeChanged = false;
    // A user configuration the workload thread has not taken yet.
    bool newUserConfig = true;
    bool userConfigChangedByUser = true;
    // The workload thread took the last user configuration: it may be saved.
    bool userConfigSaveable = false;

    // Held while the workload thread scans framebuffers for early presents and
    // while render targets are destroyed.
    std::mutex targetMutex;
    // Colour-image addresses of the last workload's pairs that may be shown
    // before their frame ends. Written by the workload thread, read by the
    // present thread, both under targetMutex.
    std::vector<uint32_t> earlyPresentCandidates;
    // Workload thread only: addresses already seen in the scan.
    std::unordered_set<uint32_t> earlyPresentScan;

    // Guards frameProgress, frameProgressIndex, presenting and
    // sampledTargetPlusOne.
    std::mutex progressMutex;
    std::condition_variable progressCondition;
    FrameProgress frameProgress[2];
    // The entry of the presentation being drawn; flipped by the workload thread.
    uint32_t frameProgressIndex = 0;
    // Set by the present thread for the whole of a present it draws, whose
    // frames read render targets, from before it lets go of the configuration
    // lock with its settings; the workload thread destroys targets only while
    // it is clear, deciding so under the configuration lock. Counts cannot
    // tell this: an entry whose frames no present will show never has them
    // presented.
    bool presenting = false;
    // The interpolation target (plus one; 0 for none) a list of the present
    // thread samples: set by it when it takes the target's frame, cleared once
    // that list has run. The list runs on the present queue after the present
    // let go of every lock, and nothing orders it against the workload queue:
    // the workload thread draws into that target only once it is cleared.
    uint32_t sampledTargetPlusOne = 0;

    // Held by the workload thread while it draws a display frame (until its
    // list has run), and by the present thread while it performs a present's
    // operations or shows a framebuffer that is not the displayed one (through
    // the first frame's list), which the workload thread may be drawing into.
    // The interpolation targets the present thread shows go over through
    // sampledTargetPlusOne instead. Taken through lockFrame only.
    std::mutex frameMutex;
    // Held only while a thread waits for frameMutex: the workload thread,
    // asking again for its next frame, queues behind a present thread already
    // waiting, so that the present waits for the frame under way and not for
    // the ones after it (a mutex hands itself to whoever asks first once free,
    // most often the thread that just let it go).
    std::mutex frameTurnMutex;
    std::unique_lock<std::mutex> lockFrame() {
        std::lock_guard turn(frameTurnMutex);
        return std::unique_lock(frameMutex);
    }

    // Where tests hold the threads; inert in the program.
    ThreadPoints threadPoints;
};

} // namespace Vesk
