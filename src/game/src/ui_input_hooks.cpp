/*
 * Keeps one process-wide UiInputHooks. Setting it copies the hooks in, and readers get a reference
 * to that copy.
 */
#include "pellnor/ui_input_hooks.h"

namespace pellnor {
namespace {

UiInputHooks& installed_hooks() {
    static UiInputHooks hooks;
    return hooks;
}

} // namespace

void set_ui_input_hooks(const UiInputHooks& hooks) { installed_hooks() = hooks; }

const UiInputHooks& ui_input_hooks() { return installed_hooks(); }

} // namespace pellnor
