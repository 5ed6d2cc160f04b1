/*
 * Reads the renderer's developer switches from environment variables. A flag counts as set
 * whenever its variable exists, whatever its value, and a numeric switch reads -1 when its
 * variable is absent.
 */
#include "pellnor/display_list_switches.h"

#include <cstdlib>

namespace pellnor::renderer {

namespace {

long switch_number(const char* name) {
    const char* value = std::getenv(name);
    // atol gives 0 for text that is not a number, so an empty or non-numeric value reads as 0, not
    // -1.
    return value != nullptr ? std::atol(value) : -1;
}

} // namespace

bool switch_set(const char* name) { return std::getenv(name) != nullptr; }

std::optional<std::string> switch_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

DisplayListSwitches DisplayListSwitches::from_environment() {
    DisplayListSwitches switches;
    switches.log_tasks = switch_number("QUELLMAR_LOG_TASKS");
    switches.dump_task = switch_number("QUELLMAR_DUMP_TASK");
    switches.no_t3d = switch_set("QUELLMAR_NO_T3D");
    switches.dump_t3d = switch_number("QUELLMAR_DUMP_T3D");
    // Text switches keep the variable's text, so an empty value still counts as present.
    switches.skip_dls = switch_text("QUELLMAR_SKIP_DLS");
    switches.skip_bg_ops = switch_text("QUELLMAR_SKIP_BG_OPS");
    switches.hud_late = switch_set("QUELLMAR_HUD_LATE");
    switches.no_hud_fix = switch_set("QUELLMAR_NO_HUD_FIX");
    return switches;
}

} // namespace pellnor::renderer
