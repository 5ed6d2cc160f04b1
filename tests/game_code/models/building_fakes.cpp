// Stand-ins for the kernel's heap and the asset table's look-up and string
// helpers that the model builders call.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(mem_alloc, 3)
QUELLMAR_RECORDING_FAKE(mem_free, 1)
QUELLMAR_RECORDING_FAKE(mem_fill, 3)
QUELLMAR_RECORDING_FAKE(heap_set_move_callback, 3)
QUELLMAR_RECORDING_FAKE(asset_find, 2)
QUELLMAR_RECORDING_FAKE(str_concat, 2)
