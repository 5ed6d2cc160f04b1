#pragma once
// The three process-wide hooks through which the host's UI draws over the
// renderer's image. Set once by the host before it builds the application, so
// before any renderer thread exists; read afterwards without a lock.

namespace sorvo {
struct RenderCommandList;
struct RenderDevice;
struct RenderFramebuffer;
struct RenderInterface;
} // namespace sorvo

namespace Vesk {

// vesk_render_hooks.cpp
// Called once in set-up, after the device exists and before any worker.
using RenderHookInit = void (*)(sorvo::RenderInterface* renderInterface, sorvo::RenderDevice* device);
// Called by the present thread for every presented image, after the VI image
// was drawn into the swap-chain framebuffer and before the inspector.
using RenderHookDraw = void (*)(sorvo::RenderCommandList* commandList, sorvo::RenderFramebuffer* framebuffer);
// Called once at tear-down, after the queues are gone.
using RenderHookDeinit = void (*)();

void SetRenderHooks(RenderHookInit init, RenderHookDraw draw, RenderHookDeinit deinit);
RenderHookInit GetRenderHookInit();
RenderHookDraw GetRenderHookDraw();
RenderHookDeinit GetRenderHookDeinit();

} // namespace Vesk
