#pragma once
// Controller, rumble and latency services backed by the shell's input callbacks.

namespace tessavarine {

// Kept for the Gfx Thread's per-task call; input latency is not measured.
void measure_input_latency();

} // namespace tessavarine
