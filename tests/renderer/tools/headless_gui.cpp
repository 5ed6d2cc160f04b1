/*
 * Creates and owns an ImGui context for tests. It has no ini file, a 1280x16000 screen so long
 * frames fit in one window, 60 frames a second, and a font atlas whose pixels are built up front.
 * begin makes the context current and opens one screen-sized window. end closes it, renders the
 * frame and returns whatever beginLogged captured.
 */
#include "headless_gui.h"

#include <imgui_internal.h>

namespace Vesk::test {

HeadlessGui::HeadlessGui() {
    context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280.0f, 16000.0f);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

HeadlessGui::~HeadlessGui() { ImGui::DestroyContext(context); }

void HeadlessGui::begin() {
    ImGui::SetCurrentContext(context);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("Test window");
}

void HeadlessGui::beginLogged(int openDepth) {
    begin();
    ImGui::LogToBuffer(openDepth);
    logging = true;
}

std::string HeadlessGui::end() {
    std::string text;
    if (logging) {
        // The log text is copied before LogFinish ends the capture.
        text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        logging = false;
    }
    ImGui::End();
    ImGui::Render();
    return text;
}

} // namespace Vesk::test
