#pragma once
// Connects the UI framework and the shell: what the UI reads of the shell
// (window, assets, settings, bindings, binding capture, cursor), the input
// hooks the event filter calls, and the mod image functions. Main thread,
// before the runtime starts.

namespace pellnor {

void install_ui();

} // namespace pellnor
