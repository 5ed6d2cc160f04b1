#pragma once
// Stands in for the framebuffer layers in the application's tests: one "game
// target" texture at a chosen RDRAM address and one interpolation target, each
// cleared to a colour when a frame is drawn into it, the game target shown
// when the VI shows that address, and a log of every frame the workload thread
// asked for.

#include <atomic>
#include <mutex>
#include <vector>

#include "vesk_app/vesk_frame_services.h"
#include "vesk_app/vesk_workload.h"

namespace Vesk::test {

class FakeFrameServices : public NoFrameServices {
public:
    struct FrameRecord {
        float prevWeight = 0.0f;
        float curWeight = 0.0f;
        uint32_t targetIndexPlusOne = 0;
        int32_t targetPairIndex = -1;
    };

    // The game's framebuffer; 0 for none.
    uint32_t targetAddress = 0;
    uint32_t targetWidth = 320;
    uint32_t targetHeight = 240;
    // The workload thread may interpolate into stand-ins for it.
    bool displayed = false;
    sorvo::RenderColor clearColor{0.0f, 1.0f, 0.0f, 1.0f};

    void setup(const Setup& setup) override {
        textureDeveloperFlag = setup.textureDeveloperFlag;
        if (targetAddress == 0) return;
        game.create(setup.device, targetWidth, targetHeight);
        interpolated.create(setup.device, targetWidth, targetHeight);
    }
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
        (request.targetIndexPlusOne == 0 ? game : interpolated).clear(list, clearColor);
    }
    ShownFramebuffer chooseFramebuffer(const PresentChoice& choice) override {
        ShownFramebuffer shown;
        showing = game.texture != nullptr && choice.present->vi.fbAddress() == targetAddress;
        if (showing) {
            shown.fromRDRAM = false;
            shown.displayed = displayed;
            shown.fbWidth = targetWidth;
        }
        return shown;
    }
    PresentImage shownImage(RenderWorker*, const Present&) override { return showing ? image(game) : PresentImage{}; }
    PresentImage interpolationImage(uint32_t) override { return image(interpolated); }

    std::vector<FrameRecord> frameLog() {
        std::lock_guard lock(mutex);
        return frames;
    }
    std::vector<uint32_t> interpolationTargetLog() {
        std::lock_guard lock(mutex);
        return interpolationTargets;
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
    std::mutex mutex;
    std::vector<FrameRecord> frames;
    std::vector<uint32_t> interpolationTargets;
};

} // namespace Vesk::test
