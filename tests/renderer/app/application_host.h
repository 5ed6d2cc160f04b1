#pragma once
// What the renderer application's tests and measurements share, with no test
// framework: the emulated memories and registers of a small host, and the
// display-list front end's part they play themselves (closing workloads,
// queueing presents, waiting for the swap chain).

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "vesk_app/vesk_application.h"

namespace Vesk::test {

// The VI registers of the console's 320 x 240 16-bit mode, showing the
// framebuffer at that address.
VI ntscVI(uint32_t framebuffer);

struct HostMemories {
    std::vector<uint8_t> rdram = std::vector<uint8_t>(8 << 20);
    std::array<uint32_t, 23> registers = {};
    Application::Core core;

    // The core on these memories and registers, drawing into the window.
    void wire(SDL_Window* window);
};

// Closes workload `id` (waiting for present `presentId`) with one pair
// drawing the framebuffer at `address`, and hands it to the workload thread.
void queueWorkload(Application& app, uint64_t id, uint64_t presentId, uint32_t address, uint32_t gameRate);
// Queues present `id` of the VI after workload `workloadId`.
void queuePresent(Application& app, uint64_t id, uint64_t workloadId, const VI& vi);
// Waits on the main thread until the present thread handed `count` images to
// the swap chain in all, running the window work it posts meanwhile; false
// when that does not happen within a generous while.
bool waitForPresents(Application& app, uint64_t count);

// Before set-up: display frames at 60 Hz, whatever the window system reports.
void targetSixtyHertz(Application& app);
// After a set-up that succeeded: time stands still for the frame budget, so
// no frame is dropped to catch up however slowly the machine draws, and the
// window system's rate does not cap the target.
void holdFrameBudget(Application& app);

} // namespace Vesk::test
