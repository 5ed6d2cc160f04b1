#pragma once
// A GPU lane on a device: the application's workers and the texture cache's
// upload and stream lanes are all of this kind.

#include <memory>
#include <string>

#include "sorvo/render_interface.h"
#include "vesk_dl/vesk_services.h"

namespace Vesk {

// A named lane of GPU work: one command queue, one command list and one fence,
// recorded and executed synchronously. Used by one thread at a time.
class DeviceRenderWorker : public RenderWorker {
public:
    DeviceRenderWorker(sorvo::RenderDevice* device, const std::string& name, sorvo::RenderCommandListType type);
    ~DeviceRenderWorker() override;
    DeviceRenderWorker(const DeviceRenderWorker&) = delete;
    DeviceRenderWorker& operator=(const DeviceRenderWorker&) = delete;

    sorvo::RenderCommandList* commandList() override { return commandList_.get(); }
    void begin() override { commandList_->begin(); }
    void end() override { commandList_->end(); }
    // Submits the list alone, no semaphores, signalling the fence.
    void execute() override;
    // Returns once the last executed list has completed.
    void wait() override;
    // Submits the list after the wait semaphore; signals the signal semaphore
    // and the fence when done (presenting to a swap chain, or handing a copy
    // over to another queue).
    void execute(sorvo::RenderCommandSemaphore* waitSemaphore, sorvo::RenderCommandSemaphore* signalSemaphore);

    sorvo::RenderDevice* device() const override { return device_; }
    sorvo::RenderCommandQueue* commandQueue() const { return commandQueue_.get(); }
    // For identification only; the hardware interface never sees it.
    const std::string& name() const { return name_; }

private:
    sorvo::RenderDevice* device_;
    std::string name_;
    std::unique_ptr<sorvo::RenderCommandQueue> commandQueue_;
    std::unique_ptr<sorvo::RenderCommandList> commandList_;
    std::unique_ptr<sorvo::RenderCommandFence> commandFence;
};

} // namespace Vesk
