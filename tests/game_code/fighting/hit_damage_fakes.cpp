// Stand-ins for the back-turned test, the forced move and the spark that the
// damage code calls.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(player_check_func_2, 1)
QUELLMAR_RECORDING_FAKE(player_force_move, 3)
QUELLMAR_RECORDING_FAKE(spawn_hit_effect, 4)
