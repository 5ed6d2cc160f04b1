/*
 * Keeps the host's render hook callbacks and developer tools in file-level variables and hands
 * them out through getters. The present thread calls the draw hook, when one is set, after the VI
 * image.
 */
#include "vesk_app/vesk_render_hooks.h"

#include "vesk_app/vesk_developer_tools.h"

namespace Vesk {

namespace {

// Written once by the host before any renderer thread starts.
RenderHookInit renderHookInit = nullptr;
RenderHookDraw renderHookDraw = nullptr;
RenderHookDeinit renderHookDeinit = nullptr;
// SetDeveloperTools copies into this object; GetDeveloperTools returns a reference to it.
DeveloperTools developerTools;

} // namespace

void SetRenderHooks(RenderHookInit init, RenderHookDraw draw, RenderHookDeinit deinit) {
    renderHookInit = init;
    renderHookDraw = draw;
    renderHookDeinit = deinit;
}

RenderHookInit GetRenderHookInit() { return renderHookInit; }
RenderHookDraw GetRenderHookDraw() { return renderHookDraw; }
RenderHookDeinit GetRenderHookDeinit() { return renderHookDeinit; }

void SetDeveloperTools(const DeveloperTools& tools) { developerTools = tools; }
const DeveloperTools& GetDeveloperTools() { return developerTools; }

} // namespace Vesk
