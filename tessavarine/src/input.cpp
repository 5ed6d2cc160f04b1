#include "tessavarine/input.h"

namespace tessavarine {

void measure_input_latency() {}

} // namespace tessavarine
