// The kernel functions the audio service calls, stood in for.

#include "game_kernel/functions.h"
#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(sched_wait_vretrace, 1)
QUELLMAR_RECORDING_FAKE(task_end, 1)
