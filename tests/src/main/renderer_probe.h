#pragma once
// What a test's child process sees of the renderer it runs on: the program's
// renderer context, made with the tests' made-up microcode, and the VI ticks.

#include <cstdint>

#include "morvex/start.h"
#include "pellnor/vesk_context.h"

namespace pellnor::test {

// Puts the probed context factory and the counting VI callback (which then
// plays the harness's step) into the program's callbacks.
void probe_renderer(morvex::Configuration& config);

// Null until the Gfx Thread has made the context.
renderer::VeskContext* probed_context();
uint64_t vi_ticks();

} // namespace pellnor::test
