/*
 * Draws description lines, each indented by its indent count and unindented afterwards, with a
 * non-empty value placed on the same row right after the text.
 */
#include <imgui.h>

#include "vesk_tools/vesk_render_state_text.h"

namespace Vesk {

void drawDescription(const Description& lines) {
    for (const DescriptionLine& line : lines) {
        for (uint8_t i = 0; i < line.indent; i++) {
            ImGui::Indent();
        }
        ImGui::TextUnformatted(line.text.c_str());
        if (!line.value.empty()) {
            ImGui::SameLine();
            ImGui::TextUnformatted(line.value.c_str());
        }
        for (uint8_t i = 0; i < line.indent; i++) {
            ImGui::Unindent();
        }
    }
}

} // namespace Vesk
