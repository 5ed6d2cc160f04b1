/*
 * Keeps one process-wide GPU system (a profile plus one MTL::Device per GPU in it), a per-call
 * table of injected failures, and a Gpu that runs committed command buffers once they are ready.
 * The system is built on first use and never freed; setSystem swaps in devices for a new profile.
 * failNext adds failures for a call name and takeFailure uses them up one at a time. Gpu::submit
 * keeps each command buffer in a pending list and a history list. A pending buffer runs once every
 * event it waits on reaches its value and it is the first outstanding buffer of its queue.
 */
#include "metal_standin/standin.h"

#include <algorithm>
#include <map>

namespace metal_standin {

namespace {

// The configured system; set by tests between cases, read by every call.
struct System {
    // Guards the devices list in setSystem and systemDevice, and the profile while setSystem
    // writes it.
    std::mutex mutex;
    SystemProfile profile;
    std::vector<MTL::Device*> devices;
};

System& system() {
    // Made once and never destroyed: the stand-in's objects may be released
    // by static destructors after it would be.
    static System* instance = [] {
        // The first devices come from the gpus of a default-constructed SystemProfile.
        auto* made = new System();
        for (const GpuProfile& gpu : made->profile.gpus) {
            made->devices.push_back(new MTL::Device(gpu));
        }
        return made;
    }();
    return *instance;
}

// Make the default system when the program starts, so that its objects are
// alive before any test counts objects.
const bool systemMade = (system(), true);

std::mutex failureMutex;
std::map<std::string, int> failures;

} // namespace

void setSystem(const SystemProfile& profile) {
    System& current = system();
    // Old devices are collected under the lock but released only after it is let go, so no release
    // runs while the mutex is held.
    std::vector<MTL::Device*> old;
    {
        std::lock_guard lock(current.mutex);
        old.swap(current.devices);
        current.profile = profile;
        for (const GpuProfile& gpu : profile.gpus) {
            current.devices.push_back(new MTL::Device(gpu));
        }
    }
    for (MTL::Device* device : old) {
        device->release();
    }
}

// Returns a reference to the live profile, which the next setSystem overwrites in place.
const SystemProfile& currentSystem() { return system().profile; }

MTL::Device* systemDevice(size_t index) {
    System& current = system();
    std::lock_guard lock(current.mutex);
    // An index past the end gives nullptr, e.g. index 2 when the profile has two GPUs.
    return index < current.devices.size() ? current.devices[index] : nullptr;
}

void failNext(const std::string& call, int count) {
    std::lock_guard lock(failureMutex);
    // Counts add up: failNext("x", 2) called twice leaves four failures for "x".
    failures[call] += count;
}

bool takeFailure(const std::string& call) {
    std::lock_guard lock(failureMutex);
    auto it = failures.find(call);
    // A missing or non-positive count lets the call go ahead; each true return uses up one
    // failure.
    if (it == failures.end() || it->second <= 0) {
        return false;
    }
    it->second--;
    return true;
}

void clearFailures() {
    std::lock_guard lock(failureMutex);
    failures.clear();
}

Gpu::~Gpu() {
    // Releases the pending references here; clearHistory drops the history references.
    for (MTL::CommandBuffer* commandBuffer : pending) {
        commandBuffer->release();
    }
    clearHistory();
}

void Gpu::submit(MTL::CommandBuffer* commandBuffer) {
    std::lock_guard lock(mutex);
    // Two retains: pending holds one until run, history holds one until clearHistory.
    pending.push_back(commandBuffer->retain());
    history.push_back(commandBuffer->retain());
    // While completions are held, submissions only queue up.
    if (!held) {
        runReady();
    }
}

void Gpu::holdCompletions(bool hold) {
    std::lock_guard lock(mutex);
    held = hold;
    if (!held) {
        // Letting go of the hold runs everything that became ready meanwhile.
        runReady();
    }
}

bool Gpu::runnable(const MTL::CommandBuffer* commandBuffer) const {
    for (const auto& [event, value] : commandBuffer->waits()) {
        if (event->signaledValue() < value) {
            return false;
        }
    }
    // Buffers of one queue run in enqueue order, and only after all waits are met.
    return commandBuffer->commandQueue()->firstOutstanding() == commandBuffer->enqueueNumber();
}

void Gpu::run(MTL::CommandBuffer* commandBuffer) {
    pending.erase(std::find(pending.begin(), pending.end(), commandBuffer));
    commandBuffer->runScheduled();
    // The clock moves on by at least one per completion; complete returns the new time.
    clock = commandBuffer->complete(clock + 1);
    commandBuffer->release();
}

// Runs at most one buffer, the first runnable one in submission order, even while completions are
// held.
bool Gpu::completeNext() {
    std::lock_guard lock(mutex);
    for (MTL::CommandBuffer* commandBuffer : pending) {
        if (runnable(commandBuffer)) {
            run(commandBuffer);
            return true;
        }
    }
    return false;
}

void Gpu::runReady() {
    // Called with the mutex already held. The scan restarts after each run because run erases from
    // pending, and one completion can make an earlier buffer runnable. With pending [A, B] where A
    // waits for B's queue or event, the first pass skips A and runs B, and the next pass can run
    // A.
    bool progress = true;
    while (progress) {
        progress = false;
        for (MTL::CommandBuffer* commandBuffer : pending) {
            if (runnable(commandBuffer)) {
                run(commandBuffer);
                progress = true;
                break;
            }
        }
    }
}

size_t Gpu::pendingCount() const {
    std::lock_guard lock(mutex);
    return pending.size();
}

std::vector<MTL::CommandBuffer*> Gpu::committed() const {
    std::lock_guard lock(mutex);
    return history;
}

void Gpu::clearHistory() {
    std::vector<MTL::CommandBuffer*> released;
    {
        std::lock_guard lock(mutex);
        // Swapped out under the lock, released outside it.
        released.swap(history);
    }
    for (MTL::CommandBuffer* commandBuffer : released) {
        commandBuffer->release();
    }
}

} // namespace metal_standin
