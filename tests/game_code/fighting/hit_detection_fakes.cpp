// Stand-in for the hit entry that the hit checks hand their hits to.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(process_hit, 3)
