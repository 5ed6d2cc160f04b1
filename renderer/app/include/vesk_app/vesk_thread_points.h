#pragma once
// Named points of the workload and present threads (and of the caller closing
// the inspector and of the game editor) at which a test can hold one thread to
// order it against another, or a measurement can time it. The program never
// sets a listener: each point then costs one atomic load. Owned by the
// application's tests and measurements (tests/renderer/app), which install
// their listener after set-up and keep it alive until the application ended.

#include <atomic>
#include <cstdint>

namespace Vesk {

enum class ThreadPoint : uint32_t {
    // Present thread: the window's size is not the swap chain's; about to
    // resize the swap chain and publish its new size.
    PresentResizesSwapChain,
    // Present thread: its settings are copied and the configuration lock is
    // released; the image is not chosen yet.
    PresentSettingsRead,
    // Present thread: a frame of an interpolated set other than the first is
    // next, after the frames before it were presented.
    PresentNextFrame,
    // Present thread: about to take the frame lock before it touches a target
    // the workload thread may be drawing.
    PresentWaitsForFrameLock,
    // Present thread: a frame's list is recorded (the inspector's lock is
    // released) and not executed yet.
    PresentFrameRecorded,
    // Present thread: a drawn frame, paced, is handed to the swap chain now.
    PresentHandsOverFrame,
    // Workload thread: about to wait for the present under way to end before
    // it drops every render target.
    WorkloadWaitsToDropTargets,
    // Workload thread: about to wait for the previous presentation to show an
    // interpolation target before it draws into it.
    WorkloadWaitsForShownFrame,
    // Workload thread: about to wait for the present thread's list that
    // samples an interpolation target to run before it draws into that target.
    WorkloadWaitsForSampledTarget,
    // Workload thread: a display frame's list is executed and not waited for.
    WorkloadFrameSubmitted,
    // The thread closing the inspector: about to wait for a present's list
    // that draws it.
    InspectorCloseWaits,
    // Gfx Thread: the game editor holds the inspector lock and is about to
    // build its window.
    EditorHoldsInspector,
};

constexpr uint32_t ThreadPointCount = uint32_t(ThreadPoint::EditorHoldsInspector) + 1;

class ThreadPointListener {
public:
    virtual ~ThreadPointListener() = default;
    // Called on the thread at the point; may block it.
    virtual void reached(ThreadPoint point) = 0;
};

class ThreadPoints {
public:
    void reach(ThreadPoint point) const {
        if (ThreadPointListener* current = listener.load(std::memory_order_acquire)) current->reached(point);
    }

    // Set and cleared by tests while the application lives; read by every thread.
    std::atomic<ThreadPointListener*> listener{nullptr};
};

} // namespace Vesk
