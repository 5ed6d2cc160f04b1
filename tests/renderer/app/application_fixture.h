#pragma once
// A renderer application on lavapipe with the validation layer on, drawing into
// a real window under the virtual X server, with the emulated memories and
// registers of a small host. Tests act as the display-list front end: they fill
// workloads and presents and advance the rings themselves.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <functional>
#include <memory>
#include <vector>

#include "application_host.h"
#include "morvex_test/private_x_server.h"
#include "morvex_test/temp_folder.h"
#include "vesk_app/vesk_application.h"
#include "vesk_framebuffers/vesk_render_target.h"

namespace Vesk::test {

class ApplicationTest : public ::testing::Test, protected HostMemories {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new application on the fixture's window and memories (not set up).
    void makeApplication(const ApplicationConfiguration& config = testConfiguration());
    static ApplicationConfiguration testConfiguration();
    // setup(0) with standard output captured into `setupOutput`.
    Application::SetupResult setupApplication();
    // setupApplication with display frames at 60 Hz; on success time stands
    // still for the frame budget, so no frame is dropped to catch up however
    // slowly this machine draws, and the window system's rate does not cap the
    // target.
    Application::SetupResult setupAt60Hz();

    // Closes workload `id` (waiting for present `presentId`) with one pair
    // drawing the framebuffer at `address`, and hands it to the workload thread.
    void queueWorkload(uint64_t id, uint64_t presentId, uint32_t address, uint32_t gameRate);
    // Queues present `id` of the VI after workload `workloadId`.
    void queuePresent(uint64_t id, uint64_t workloadId, const VI& vi);

    // The window's pixels (0xRRGGBB) as the X server holds them.
    std::vector<uint32_t> windowPixels(int* width, int* height);
    // Raises the window, shows the next frame (queueing one more workload and
    // present of the VI) and reads the window until the pixel at (x, y) has
    // that colour, for at most a generous while. Tests running at the same
    // time share the X server, and its windows may cover this one for a while:
    // what they hid is drawn again by the next frame. False when it never shows.
    using ImageCheck = std::function<bool(const std::vector<uint32_t>& pixels, int width, int height)>;
    bool presentUntil(const VI& vi, uint32_t framebuffer, const ImageCheck& check);
    // The same with `showFrame` queueing the next frame and waiting until it
    // was presented.
    bool showUntil(const std::function<void()>& showFrame, const ImageCheck& check);
    bool presentUntilPixel(int x, int y, uint32_t rgb, const VI& vi, uint32_t framebuffer);
    // Waits on the main thread until the present thread handed `count` images
    // to the swap chain in all, running the window work it posts meanwhile;
    // false when that does not happen within a generous while.
    bool waitForPresents(uint64_t count);
    // The last workload and present ids queued.
    uint64_t lastId = 0;

    // A 16-bit value of the RDRAM image (big-endian halves in host words).
    void putHalf(uint32_t address, uint16_t value);
    uint16_t halfAt(uint32_t address) const;
    // A colour target's pixels as RGB8 (0xBBGGRR), read through a queue of
    // the test's own; targets may hold 16 bits a channel.
    std::vector<uint32_t> targetPixels(RenderTarget& target);

    static morvex::test::PrivateXServer xServer;
    morvex::test::TempFolder folder;
    SDL_Window* window = nullptr;
    std::unique_ptr<Application> app;
    std::string setupOutput;
};

} // namespace Vesk::test
