// Stand-ins for the kernel's task list, post-render hooks and z-buffer state
// switches that the model updates call.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(task_execute, 1)
QUELLMAR_RECORDING_FAKE(set_post_render_hook, 2)
QUELLMAR_RECORDING_FAKE(batch_set_zb_on, 2)
QUELLMAR_RECORDING_FAKE(batch_set_zb_off, 3)
