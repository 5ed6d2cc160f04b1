#pragma once
// The runtime's start-up record as this program fills it: every callback the
// shell, the UI and the harness offer the runtime.

#include "morvex/start.h"
#include "morvex/version.h"

namespace pellnor {

morvex::Configuration make_configuration(const morvex::Version& version);

} // namespace pellnor
