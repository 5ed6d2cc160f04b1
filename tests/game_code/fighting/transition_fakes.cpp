// Stand-ins for the replay log, the camera and the computer opponent that
// transitions call.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(log_transition_state, 2)
QUELLMAR_RECORDING_FAKE(camera_save_state, 1)
QUELLMAR_RECORDING_FAKE(camera_set_animation, 2)
QUELLMAR_RECORDING_FAKE(ai_force_move, 3)
