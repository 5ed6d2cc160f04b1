/*
 * Wraps one command queue of a device with a single command list and a fence: callers record into
 * the list, execute submits it and signals the fence, and wait blocks until that fence is reached.
 */
#include "vesk_dl/vesk_device_render_worker.h"

namespace Vesk {

DeviceRenderWorker::DeviceRenderWorker(sorvo::RenderDevice* device, const std::string& name,
                                       sorvo::RenderCommandListType type)
    : device_(device), name_(name) {
    commandQueue_ = device->createCommandQueue(type);
    // The list is created from the queue, so the queue has to exist first.
    commandList_ = commandQueue_->createCommandList();
    commandFence = device->createCommandFence();
}

DeviceRenderWorker::~DeviceRenderWorker() {
    // Released in the reverse order of creation.
    commandFence.reset();
    commandList_.reset();
    commandQueue_.reset();
}

void DeviceRenderWorker::execute() { commandQueue_->executeCommandLists(commandList_.get(), commandFence.get()); }

void DeviceRenderWorker::execute(sorvo::RenderCommandSemaphore* waitSemaphore,
                                 sorvo::RenderCommandSemaphore* signalSemaphore) {
    const sorvo::RenderCommandList* lists[] = {commandList_.get()};
    // A null semaphore is passed with a count of zero, so waiting and signalling are each
    // optional.
    commandQueue_->executeCommandLists(lists, 1, &waitSemaphore, waitSemaphore != nullptr ? 1 : 0, &signalSemaphore,
                                       signalSemaphore != nullptr ? 1 : 0, commandFence.get());
}

void DeviceRenderWorker::wait() { commandQueue_->waitForCommandFence(commandFence.get()); }

} // namespace Vesk
