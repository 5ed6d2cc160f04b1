#pragma once
// What the application needs of the renderer's developer tools, which sit in a
// layer above it: the inspector window it creates and destroys on F1 and the
// present thread draws, and the native file dialogs. The host installs the
// tools' implementation before it builds the application; without one the
// inspector is unavailable and no dialog is ever open.

#include <filesystem>
#include <memory>

#include "vesk_app/vesk_configuration.h"
#include "vesk_dl/vesk_services.h"

union SDL_Event;
struct SDL_Window;

namespace sorvo {
struct RenderCommandList;
struct RenderDevice;
struct RenderSwapChain;
} // namespace sorvo

namespace Vesk {

class DeveloperInspector {
public:
    virtual ~DeveloperInspector() = default;
    // The file that keeps the window layout.
    virtual void setIniPath(const std::filesystem::path& path) = 0;
    // True when the inspector wants the event (main thread).
    virtual bool handleSdlEvent(SDL_Event* event) = 0;
    // Draws the last GUI frame into the command list (present thread).
    virtual void draw(sorvo::RenderCommandList* commandList) = 0;
};

struct DeveloperTools {
    std::unique_ptr<DeveloperInspector> (*createInspector)(sorvo::RenderDevice* device,
                                                           sorvo::RenderSwapChain* swapChain,
                                                           UserConfiguration::GraphicsAPI graphicsAPI,
                                                           SDL_Window* window) = nullptr;
    void (*initializeFileDialogs)() = nullptr;
    void (*finishFileDialogs)() = nullptr;
    // True while a native dialog is open; read from any thread.
    bool (*fileDialogOpen)() = nullptr;
    // What the frame state uses of the tools (the inspector pass, the
    // debugger's pause, camera and limits); null without the tools.
    DeveloperToolsServices* frameStateTools = nullptr;
};

// vesk_render_hooks.cpp
// Set once by the host before it builds the application.
void SetDeveloperTools(const DeveloperTools& tools);
const DeveloperTools& GetDeveloperTools();

} // namespace Vesk
