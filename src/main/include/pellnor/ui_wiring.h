#pragma once
// Connects the UI and the shell: what the UI framework reads of the shell
// (window, assets, settings, bindings, binding capture, cursor), the menus and
// what they reach of the shell, the input hooks the event filter calls, the
// settings store's listener and the mod image functions. Main thread, before
// the runtime starts.

#include "morvexui/menu_host.h"

namespace pellnor {

void install_ui();

// The menus' record of the shell's services (menu_wiring.cpp).
morvexui::MenuHost make_menu_host();

} // namespace pellnor
