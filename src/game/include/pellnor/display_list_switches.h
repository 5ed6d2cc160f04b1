#pragma once
// The developer switches of display-list submission, from environment
// variables. A variable counts as set when present with any value, even empty.
// These are read once, at the first task; the patch pass's finer switches are
// read from the environment at each command they concern.

#include <optional>
#include <string>

namespace pellnor::renderer {

struct DisplayListSwitches {
    // "QUELLMAR_LOG_TASKS": tasks whose number is greater are logged; −1 none.
    long log_tasks = -1;
    // "QUELLMAR_DUMP_TASK": the task of this number dumps RDRAM; −1 none.
    long dump_task = -1;
    // "QUELLMAR_NO_T3D": Turbo3D tasks are dropped.
    bool no_t3d = false;
    // "QUELLMAR_DUMP_T3D": the Turbo3D task of this number dumps its translation.
    long dump_t3d = -1;
    // "QUELLMAR_SKIP_DLS": present turns the patch pass on; its text is a range
    // "lo-hi" of top-level display-list calls to disable.
    std::optional<std::string> skip_dls;
    // "QUELLMAR_SKIP_BG_OPS": opcodes (two upper-case hex digits each) whose
    // top-level commands the patch pass blanks.
    std::optional<std::string> skip_bg_ops;
    // "QUELLMAR_HUD_LATE": the HUD is submitted after the rest of the frame.
    bool hud_late = false;
    // "QUELLMAR_NO_HUD_FIX": the HUD's list is not rewritten.
    bool no_hud_fix = false;

    static DisplayListSwitches from_environment();
};

// Whether the variable is present, with any value.
bool switch_set(const char* name);
// The variable's text, when present.
std::optional<std::string> switch_text(const char* name);

} // namespace pellnor::renderer
