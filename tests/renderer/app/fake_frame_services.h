#pragma once
// Stands in for the framebuffer layers in the application's tests: one "game
// target" texture at a chosen RDRAM address and one interpolation target, each
// cleared to a colour when a frame is drawn into it, the game target shown
// when the VI shows that address, and a log of every frame the workload thread
// asked for and of every interpolated frame the present thread took. With
// multisampling, as the framebuffer layer does, every frame is drawn into the
// game target and those standing for interpolated frames also into the
// interpolation target.

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "vesk_app/vesk_frame_services.h"
#include "vesk_app/vesk_workload.h"
#include "vesk_framebuffers/vesk_framebuffer_changes.h"

namespace Vesk::test {

class FakeFrameServices : public NoFrameServices {
public:
    struct FrameRecord {
        float prevWeight = 0.0f;
        float curWeight = 0.0f;
        uint32_t targetIndexPlusOne = 0;
        int32_t targetPairIndex = -1;
    };

    // An interpolated frame the present thread took: the workload its present
    // shows, and the one whose frame the interpolation target held then.
    struct ShownFrame {
        uint64_t presentedWorkload = 0;
        uint64_t heldWorkload = 0;
    };

    // The game's framebuffer; 0 for none.
    uint32_t targetAddress = 0;
    uint32_t targetWidth = 320;
    uint32_t targetHeight = 240;
    // The workload thread may interpolate into stand-ins for it.
    bool displayed = false;
    uint32_t samples = 1;
    sorvo::RenderColor clearColor{0.0f, 1.0f, 0.0f, 1.0f};
    // When set, each workload clears the targets to the colour this gives for
    // its id instead; set before set-up.
    std::function<sorvo::RenderColor(uint64_t workloadId)> workloadColor;
    // Called on the present thread whenever it works on the game target
    // (a present's operations, the shown image) or takes the interpolation
    // target, and on the workload thread whenever it draws into the
    // interpolation target (under the frame lock); set before set-up.
    std::function<void()> presentTouchesGameTarget;
    std::function<void()> presentTakesInterpolationTarget;
    std::function<void()> workloadDrawsInterpolationTarget;

    void setup(const Setup& setup) override {
        textureDeveloperFlag = setup.textureDeveloperFlag;
        if (targetAddress == 0) return;
        game.create(setup.device, targetWidth, targetHeight);
        interpolated.create(setup.device, targetWidth, targetHeight);
    }
    std::shared_ptr<FramebufferChangePool> createFramebufferChangePool() override {
        return std::make_shared<FramebufferChangePool>();
    }
    uint32_t sampleCount() const override { return samples; }
    void destroyShaderCache() override { shaderCacheDestroyed++; }
    void destroyAllTargets() override { targetsDestroyed++; }
    GameFrameMatch matchGameFrames(WorkloadQueue&, uint32_t, uint32_t, RenderWorker*, BufferUploader*) override {
        matches++;
        return {};
    }
    bool isDisplayed(uint32_t address) override { return displayed && address == targetAddress; }
    void ensureInterpolationTargets(uint32_t count) override {
        std::lock_guard lock(mutex);
        interpolationTargets.push_back(count);
    }
    void beginFrame(const FrameRequest& request) override {
        std::lock_guard lock(mutex);
        frames.push_back({request.prevWeight, request.curWeight, request.targetIndexPlusOne, request.targetPairIndex});
    }
    void recordWorkload(const FrameRequest& request, WorkloadSlot& workload, sorvo::RenderCommandList* list) override {
        recordedWorkloads++;
        if (game.texture == nullptr || workload.fbPairCount == 0) return;
        const bool interpolatedFrame = request.targetIndexPlusOne != 0;
        const sorvo::RenderColor color = workloadColor ? workloadColor(workload.workloadId) : clearColor;
        if (samples > 1 || !interpolatedFrame) game.clear(list, color);
        if (interpolatedFrame) {
            if (workloadDrawsInterpolationTarget) workloadDrawsInterpolationTarget();
            interpolated.clear(list, color);
            std::lock_guard lock(mutex);
            interpolatedWorkload = workload.workloadId;
        }
    }
    void performOperations(RenderWorker*, FramebufferChangePool&, const std::vector<FramebufferOperation>&,
                           hlsl::float2) override {
        if (presentTouchesGameTarget) presentTouchesGameTarget();
    }
    ShownFramebuffer chooseFramebuffer(const PresentChoice& choice) override {
        ShownFramebuffer shown;
        chosenWorkload = choice.present->workloadId;
        showing = game.texture != nullptr && choice.present->vi.fbAddress() == targetAddress;
        if (showing) {
            shown.fromRDRAM = false;
            shown.displayed = displayed;
            shown.fbWidth = targetWidth;
        }
        return shown;
    }
    PresentImage shownImage(RenderWorker*, const Present&) override {
        if (!showing) return {};
        if (presentTouchesGameTarget) presentTouchesGameTarget();
        return image(game);
    }
    PresentImage interpolationImage(uint32_t) override {
        if (presentTakesInterpolationTarget) presentTakesInterpolationTarget();
        std::lock_guard lock(mutex);
        shownFrames.push_back({chosenWorkload, interpolatedWorkload});
        return image(interpolated);
    }

    std::vector<FrameRecord> frameLog() {
        std::lock_guard lock(mutex);
        return frames;
    }
    std::vector<uint32_t> interpolationTargetLog() {
        std::lock_guard lock(mutex);
        return interpolationTargets;
    }
    std::vector<ShownFrame> shownFrameLog() {
        std::lock_guard lock(mutex);
        return shownFrames;
    }
    uint64_t interpolatedWorkloadNow() {
        std::lock_guard lock(mutex);
        return interpolatedWorkload;
    }

    const std::atomic<bool>* textureDeveloperFlag = nullptr;
    std::atomic<uint32_t> targetsDestroyed{0};
    std::atomic<uint32_t> shaderCacheDestroyed{0};
    std::atomic<uint32_t> matches{0};
    std::atomic<uint32_t> recordedWorkloads{0};

private:
    struct Target {
        std::unique_ptr<sorvo::RenderTexture> texture;
        std::unique_ptr<sorvo::RenderFramebuffer> framebuffer;
        uint32_t width = 0;
        uint32_t height = 0;

        void create(sorvo::RenderDevice* device, uint32_t w, uint32_t h) {
            width = w;
            height = h;
            texture = device->createTexture(sorvo::RenderTextureDesc::Texture2D(
                w, h, 1, sorvo::RenderFormat::R8G8B8A8_UNORM, sorvo::RenderTextureFlag::RENDER_TARGET));
            const sorvo::RenderTexture* colors[] = {texture.get()};
            sorvo::RenderFramebufferDesc desc;
            desc.colorAttachments = colors;
            desc.colorAttachmentsCount = 1;
            framebuffer = device->createFramebuffer(desc);
        }
        void clear(sorvo::RenderCommandList* list, sorvo::RenderColor color) {
            list->barriers(sorvo::RenderBarrierStage::GRAPHICS,
                           sorvo::RenderTextureBarrier{texture.get(), sorvo::RenderTextureLayout::COLOR_WRITE});
            list->setFramebuffer(framebuffer.get());
            list->clearColor(0, color);
            list->barriers(sorvo::RenderBarrierStage::GRAPHICS,
                           sorvo::RenderTextureBarrier{texture.get(), sorvo::RenderTextureLayout::SHADER_READ});
        }
    };

    static PresentImage image(const Target& target) {
        PresentImage result;
        result.texture = target.texture.get();
        result.width = target.width;
        result.height = target.height;
        return result;
    }

    Target game;
    Target interpolated;
    // Present thread only.
    bool showing = false;
    uint64_t chosenWorkload = 0;
    // Guards the logs and interpolatedWorkload.
    std::mutex mutex;
    std::vector<FrameRecord> frames;
    std::vector<uint32_t> interpolationTargets;
    std::vector<ShownFrame> shownFrames;
    // The workload whose frame the interpolation target holds.
    uint64_t interpolatedWorkload = 0;
};

} // namespace Vesk::test
