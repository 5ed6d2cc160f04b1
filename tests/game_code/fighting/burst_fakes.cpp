// Stand-ins for the object creation and the camera-facing math that the block
// bursts call.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(create_worker, 2)
QUELLMAR_RECORDING_FAKE(math_rotate_vector, 2)
QUELLMAR_RECORDING_FAKE(math_mtxf2mtx, 2)
