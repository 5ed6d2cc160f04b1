#pragma once
// The runtime's message box: the UI's modal box once the window exists (SDL
// has no display to show one on before), only the printed line before that.
// Headless runs never get here: the runtime prints their messages itself.

namespace pellnor {

void show_message_box(const char* text);

} // namespace pellnor
