// Stand-ins for the model creation, the lights and the block burst that the
// sparks call.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(create_model_instance, 4)
QUELLMAR_RECORDING_FAKE(create_light, 2)
QUELLMAR_RECORDING_FAKE(func_80023BE4, 3)
