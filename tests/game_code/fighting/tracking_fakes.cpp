// Stand-in for the rotation matrix builder the tracking step calls, to read
// the angles it is given.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(math_rotate, 2)
