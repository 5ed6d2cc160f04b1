#pragma once
// An ImGui context with no platform or renderer back end, for building GUI
// frames in tests: a fixed screen, a built font atlas, key state set by hand,
// and the text of a frame captured through ImGui's own log.

#include <imgui.h>

#include <string>

namespace Vesk::test {

class HeadlessGui {
public:
    HeadlessGui();
    ~HeadlessGui();
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    // Starts a frame with one window filling the screen.
    void begin();
    // Also starts capturing every text of the frame; tree nodes and headers
    // up to `openDepth` levels deep are drawn open (0: only those the frame
    // opens itself).
    void beginLogged(int openDepth);
    // Ends the window and the frame; the captured text, when logging.
    std::string end();

    // SDL scancode indexes the key state of this ImGui.
    void setKey(int scancode, bool down) { ImGui::GetIO().KeysDown[scancode] = down; }
    void setMouseButton(int button, bool down) { ImGui::GetIO().MouseDown[button] = down; }

private:
    ImGuiContext* context = nullptr;
    bool logging = false;
};

} // namespace Vesk::test
