// Stand-ins for what the camera calls outside its own code: the model
// animation steps and the round intro.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(model_change_animation, 1)
QUELLMAR_RECORDING_FAKE(model_process_animation, 1)
QUELLMAR_RECORDING_FAKE(model_update_animated_params, 1)
QUELLMAR_RECORDING_FAKE(func_80017CA8, 0)
