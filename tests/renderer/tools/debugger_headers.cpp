/*
 * Marks every collapsing header the debugger draws as open by storing 1 in ImGui's state storage
 * under the ID each header would get. It starts with the fixed section names, then handles each
 * framebuffer pair, its projections and their calls. IDs are pushed by index at each level, so
 * nodes with the same name in different branches get different IDs, matching the debugger's own ID
 * stack.
 */
#include "debugger_headers.h"

#include <imgui.h>

#include <string>

#include "vesk_app/vesk_workload.h"
#include "vesk_tools/vesk_debugger_inspector.h"

namespace Vesk::test {

void openDebuggerHeaders(const WorkloadSlot& workload) {
    // The IDs are computed inside a child named "##debugger", so they hash under the same seed as
    // headers drawn inside a child of that name.
    ImGui::BeginChild("##debugger");
    ImGuiStorage* storage = ImGui::GetStateStorage();
    for (const char* header : {"VI", "Warnings", "S2D Commands", "Fog", "Lights", "LookAt", "Modify"}) {
        storage->SetInt(ImGui::GetID(header), 1);
    }
    for (uint32_t p = 0; p < workload.fbPairCount; p++) {
        ImGui::PushID(int(p));
        storage->SetInt(ImGui::GetID(DebuggerInspector::framebufferPairName(p).c_str()), 1);
        for (uint32_t j = 0; j < workload.fbPairs[p].projectionCount; j++) {
            ImGui::PushID(int(j));
            storage->SetInt(ImGui::GetID(DebuggerInspector::projectionName(workload, p, j).c_str()), 1);
            for (uint32_t k = 0; k < workload.fbPairs[p].projections[j].gameCallCount; k++) {
                ImGui::PushID(int(k));
                storage->SetInt(ImGui::GetID(("Call #" + std::to_string(k)).c_str()), 1);
                ImGui::PopID();
            }
            ImGui::PopID();
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
}

} // namespace Vesk::test
