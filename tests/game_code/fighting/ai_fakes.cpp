// Stand-ins for the fighters' moves, selector and back-turned test, and the
// string copy, that the computer opponent calls.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(player_apply_move, 3)
QUELLMAR_RECORDING_FAKE(player_force_move, 3)
QUELLMAR_RECORDING_FAKE(ai_select_transition, 1)
QUELLMAR_RECORDING_FAKE(player_check_func_2, 1)
QUELLMAR_RECORDING_FAKE(str_copy, 2)
