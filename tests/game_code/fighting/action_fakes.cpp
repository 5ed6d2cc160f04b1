// Stand-ins for the forced moves, combat effects, projectiles, object kinds
// and the round's clean-up that the actions and transition functions call.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(player_force_move, 3)
QUELLMAR_RECORDING_FAKE(func_8002856C, 1)
QUELLMAR_RECORDING_FAKE(func_800287AC, 1)
QUELLMAR_RECORDING_FAKE(func_80016264, 0)
QUELLMAR_RECORDING_FAKE(create_3dsprite_with_properties, 3)
QUELLMAR_RECORDING_FAKE(create_worker, 2)
QUELLMAR_RECORDING_FAKE(projectile_spawn_at_frame, 1)
QUELLMAR_RECORDING_FAKE(player_action_init_projectiles, 1)
QUELLMAR_RECORDING_FAKE(spawn_hit_effect, 4)
