#pragma once
// What the launcher tells the user about a ROM the runtime refused.
#include "morvex/rom_selection.h"

namespace morvexui {

// The message box text of a failed selection; null for Good and for values
// the runtime does not define.
const char* rom_selection_message(morvex::RomValidationError error);

} // namespace morvexui
