// Stand-ins for the object creation and texture scrolling that the dust and
// sprite effects call.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(create_3dsprite_with_properties, 3)
QUELLMAR_RECORDING_FAKE(create_worker, 2)
QUELLMAR_RECORDING_FAKE(enable_texture_scrolling_for_object, 2)
