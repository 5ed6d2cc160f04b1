/*
 * Runs the Inspector overlay on lavapipe, using a real SDL window and swap chain for its format
 * and queue. The tests composite its ImGui frames over a red offscreen target and read pixels
 * back. Each inspector is built and sized through makeInspector. buildFrame and openModal produce
 * GUI frames, and composite records, submits and reads back a single draw. Further tests check
 * that a drawing context exists only for Vulkan, and that SDL events are kept only when ImGui
 * wants that device and a window is present. The last two check that window layout survives
 * through the ini file and that only failing Vulkan results are printed.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../rhi/sdl_video.h"

#include "gizmos/gizmos.h"
#include "vesk_tools/vesk_inspector.h"
#include "vulkan_fixture.h"

namespace Vesk {
namespace {

using GraphicsAPI = UserConfiguration::GraphicsAPI;

constexpr uint32_t Width = 256;
constexpr uint32_t Height = 192;
// The target uses the same format as the swap chain, and readback returns bytes in B, G, R, A
// order.
constexpr sorvo::RenderFormat Format = sorvo::RenderFormat::B8G8R8A8_UNORM;

// A real window and swap chain on lavapipe (the overlay takes the chain's
// format and queue), and an offscreen image of the chain's format standing in
// for the presented image so that the composite can be read back.
class InspectorTest : public sorvo::test::VulkanTest {
protected:
    void SetUp() override {
        // The window must exist before the Vulkan fixture and swap chain are set up, since the
        // chain is created for it.
        ASSERT_TRUE(sorvo::test::initX11Video()) << SDL_GetError();
        window = SDL_CreateWindow("overlay test", 0, 0, Width, Height, SDL_WINDOW_VULKAN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_PumpEvents();
        VulkanTest::SetUp();
        sorvo::RenderSwapChainDesc desc;
        desc.renderWindow.window = window;
        desc.format = Format;
        desc.textureCount = 2;
        swapChain = queue->createSwapChain(desc);
        ASSERT_TRUE(swapChain->isValid());
        // Stands in for the presented image, so the composite can be read back without presenting.
        target = device->createTexture(
            sorvo::RenderTextureDesc::Texture2D(Width, Height, 1, Format, sorvo::RenderTextureFlag::RENDER_TARGET));
        const sorvo::RenderTexture* colors[] = {target.get()};
        sorvo::RenderFramebufferDesc framebufferDesc;
        framebufferDesc.colorAttachments = colors;
        framebufferDesc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(framebufferDesc);
        ASSERT_TRUE(framebuffer->isValid());
    }

    // Resources go first, then the device, and the window last, because the swap chain was made
    // for it.
    void TearDown() override {
        framebuffer.reset();
        target.reset();
        swapChain.reset();
        VulkanTest::TearDown();
        SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // A null sdlWindow gives an inspector with no window to query; the tests use this to check
    // event handling.
    std::unique_ptr<Inspector> makeInspector(GraphicsAPI api, SDL_Window* sdlWindow) {
        auto inspector = std::make_unique<Inspector>(device.get(), swapChain.get(), api, sdlWindow);
        // What the owner hands over when there is no window to ask.
        inspector->setDisplaySize(Width, Height);
        return inspector;
    }

    // One GUI frame with a window covering (10, 10) to (110, 90).
    static void buildFrame(Inspector& inspector) {
        inspector.newFrame(nullptr);
        ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f));
        ImGui::SetNextWindowSize(ImVec2(100.0f, 80.0f));
        ImGui::Begin("Overlay test");
        ImGui::Text("Frame");
        ImGui::End();
        inspector.endFrame();
    }

    // The target cleared to red, the overlay drawn over it, read back (BGRA).
    std::vector<uint8_t> composite(Inspector& inspector) {
        list->begin();
        list->barriers(sorvo::RenderBarrierStage::GRAPHICS,
                       sorvo::RenderTextureBarrier{target.get(), sorvo::RenderTextureLayout::COLOR_WRITE});
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, sorvo::RenderColor{1.0f, 0.0f, 0.0f, 1.0f});
        inspector.draw(list.get());
        submitAndWait();
        // submitAndWait completes the GPU work before the readback.
        return readTexture(target.get(), Format, Width, Height);
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<sorvo::RenderSwapChain> swapChain;
    std::unique_ptr<sorvo::RenderTexture> target;
    std::unique_ptr<sorvo::RenderFramebuffer> framebuffer;
};

// The bytes are given in the target's B, G, R, A order, so this is opaque red as read back.
const uint32_t Red = sorvo::test::packRGBA(0, 0, 255, 255);

TEST_F(InspectorTest, DrawsTheLastFinishedFrameOverTheImage) {
    auto inspector = makeInspector(GraphicsAPI::Vulkan, nullptr);
    ASSERT_NE(inspector->vulkanContext, nullptr);

    // Before the first finished frame nothing is recorded.
    std::vector<uint8_t> image = composite(*inspector);
    // Before any endFrame there is nothing to draw, and the pixel keeps the clear colour.
    EXPECT_EQ(sorvo::test::pixelAt(image, Width, 50, 50), Red);

    // The gizmo frame is open exactly while the GUI frame is.
    inspector->newFrame(nullptr);
    EXPECT_TRUE(gizmos::GetCurrentContext()->inFrame);
    inspector->endFrame();
    EXPECT_FALSE(gizmos::GetCurrentContext()->inFrame);

    // Several finished frames: the last one is drawn, once per draw.
    buildFrame(*inspector);
    buildFrame(*inspector);
    // Drawing twice without a new frame shows the last frame is reused rather than used up. The
    // point (50, 50) lies inside the 10..110 by 10..90 window; (200, 150) lies outside it.
    for (int drawn = 0; drawn < 2; drawn++) {
        image = composite(*inspector);
        EXPECT_NE(sorvo::test::pixelAt(image, Width, 50, 50), Red) << drawn;
        EXPECT_EQ(sorvo::test::pixelAt(image, Width, 200, 150), Red) << drawn;
    }
}

TEST_F(InspectorTest, AnotherGraphicsApiBuildsFramesThatAreNeverDrawn) {
    // For each of these APIs no Vulkan context is created, so the frames are built but the target
    // stays red.
    for (GraphicsAPI api : {GraphicsAPI::D3D12, GraphicsAPI::Metal, GraphicsAPI::Automatic}) {
        auto inspector = makeInspector(api, nullptr);
        EXPECT_EQ(inspector->vulkanContext, nullptr);
        buildFrame(*inspector);
        const std::vector<uint8_t> image = composite(*inspector);
        EXPECT_EQ(sorvo::test::pixelAt(image, Width, 50, 50), Red) << int(api);
    }
}

// A frame with a modal window, which wants mouse and keyboard.
void openModal(Inspector& inspector) {
    inspector.newFrame(nullptr);
    ImGui::OpenPopup("Modal");
    if (ImGui::BeginPopupModal("Modal")) {
        ImGui::EndPopup();
    }
    inspector.endFrame();
}

// Fills only the fields each event type needs: key A, the left button, one wheel notch up, or
// focus gained.
SDL_Event eventOfType(uint32_t type) {
    SDL_Event event = {};
    event.type = type;
    if (type == SDL_KEYDOWN || type == SDL_KEYUP) {
        event.key.keysym.scancode = SDL_SCANCODE_A;
    } else if (type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP) {
        event.button.button = SDL_BUTTON_LEFT;
    } else if (type == SDL_MOUSEWHEEL) {
        event.wheel.y = 1;
    } else if (type == SDL_WINDOWEVENT) {
        event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    }
    return event;
}

TEST_F(InspectorTest, EventsGoToTheGuiOnlyWhenItWantsThatDevice) {
    struct Case {
        uint32_t type;
        // Whether the GUI keeps the event while a modal window wants mouse
        // and keyboard; with no GUI window open it keeps nothing.
        bool keptByModal;
    };
    const Case cases[] = {
        {SDL_MOUSEMOTION, true},   {SDL_MOUSEBUTTONDOWN, true}, {SDL_MOUSEBUTTONUP, true},
        {SDL_MOUSEWHEEL, true},    {SDL_KEYDOWN, true},         {SDL_KEYUP, true},
        {SDL_TEXTINPUT, false},    {SDL_WINDOWEVENT, false},
    };
    auto inspector = makeInspector(GraphicsAPI::Vulkan, window);

    // After one empty frame no GUI window wants input, so every event is left to the application.
    inspector->newFrame(nullptr);
    inspector->endFrame();
    for (const Case& c : cases) {
        SDL_Event event = eventOfType(c.type);
        EXPECT_FALSE(inspector->handleSdlEvent(&event)) << std::hex << c.type;
        if (c.type == SDL_KEYDOWN) {
            // ImGui saw the key although the application keeps it.
            EXPECT_TRUE(ImGui::GetIO().KeysDown[SDL_SCANCODE_A]);
        }
    }

    // The capture flags follow at the frame after the one that opened the modal.
    for (int frame = 0; frame < 2; frame++) {
        openModal(*inspector);
    }
    ASSERT_TRUE(ImGui::GetIO().WantCaptureMouse);
    ASSERT_TRUE(ImGui::GetIO().WantCaptureKeyboard);
    for (const Case& c : cases) {
        SDL_Event event = eventOfType(c.type);
        // Mouse and key events are kept, while text input and window events still go to the
        // application.
        EXPECT_EQ(inspector->handleSdlEvent(&event), c.keptByModal) << std::hex << c.type;
    }
}

// With a null window, events are never kept, even while ImGui's capture flags are set.
TEST_F(InspectorTest, WithoutAWindowTheGuiTakesNoEvents) {
    auto inspector = makeInspector(GraphicsAPI::Vulkan, nullptr);
    for (int frame = 0; frame < 2; frame++) {
        openModal(*inspector);
    }
    for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_KEYDOWN}) {
        SDL_Event event = eventOfType(type);
        EXPECT_FALSE(inspector->handleSdlEvent(&event)) << std::hex << type;
    }
}

TEST_F(InspectorTest, ReopeningRestoresTheLayoutFromTheIniFile) {
    // The process id makes the ini path unique, and removing it first ensures no stale layout is
    // read.
    const std::filesystem::path ini =
        std::filesystem::temp_directory_path() / ("vesk-imgui-test-" + std::to_string(getpid()) + ".ini");
    std::filesystem::remove(ini);
    {
        auto inspector = makeInspector(GraphicsAPI::Vulkan, window);
        inspector->setIniPath(ini);
        inspector->newFrame(nullptr);
        ImGui::SetNextWindowPos(ImVec2(33.0f, 44.0f));
        ImGui::Begin("Kept");
        ImGui::End();
        inspector->endFrame();
    }
    // The first inspector has been destroyed by this point, and the ini file it leaves behind must
    // exist.
    ASSERT_TRUE(std::filesystem::exists(ini));

    auto inspector = makeInspector(GraphicsAPI::Vulkan, window);
    inspector->setIniPath(ini);
    inspector->newFrame(nullptr);
    // FirstUseEver applies only when there is no saved position, so reading back (33, 44) proves
    // the layout came from the ini.
    ImGui::SetNextWindowPos(ImVec2(5.0f, 5.0f), ImGuiCond_FirstUseEver);
    ImGui::Begin("Kept");
    const ImVec2 position = ImGui::GetWindowPos();
    ImGui::End();
    inspector->endFrame();
    EXPECT_EQ(position.x, 33.0f);
    EXPECT_EQ(position.y, 44.0f);
    // The inspector is destroyed before the file is removed, so anything it writes on destruction
    // is removed too.
    inspector.reset();
    std::filesystem::remove(ini);
}

// Success prints nothing. Failures print the signed VkResult as 32-bit hex, so -2 prints as
// 0xFFFFFFFE and -4 as 0xFFFFFFFC.
TEST(InspectorVulkanResult, OnlyFailuresArePrinted) {
    const struct {
        VkResult result;
        const char* printed;
    } cases[] = {
        {VK_SUCCESS, ""},
        {VK_ERROR_OUT_OF_DEVICE_MEMORY, "ImGui Vulkan Backend failed with error code 0xFFFFFFFE.\n"},
        {VK_ERROR_DEVICE_LOST, "ImGui Vulkan Backend failed with error code 0xFFFFFFFC.\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        checkVulkanResult(c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
    }
}

} // namespace
} // namespace Vesk
