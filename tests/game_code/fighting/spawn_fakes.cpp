// Stand-ins for the asset table, the object kinds, the tasks, trails, lights,
// hitboxes, tracking, the opening move and the computer opponent's difficulty
// that spawning a fighter calls.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(asset_find, 2)
QUELLMAR_RECORDING_FAKE(asset_open_folder, 2)
QUELLMAR_RECORDING_FAKE(func_8002630C, 1)
QUELLMAR_RECORDING_FAKE(asset_read, 1)
QUELLMAR_RECORDING_FAKE(func_80037394, 2)
QUELLMAR_RECORDING_FAKE(create_model_instance_with_properties, 4)
QUELLMAR_RECORDING_FAKE(create_shadow, 3)
QUELLMAR_RECORDING_FAKE(task_add, 3)
QUELLMAR_RECORDING_FAKE(motion_trail_init, 6)
QUELLMAR_RECORDING_FAKE(create_character_lights, 2)
QUELLMAR_RECORDING_FAKE(init_player_hitboxes, 2)
QUELLMAR_RECORDING_FAKE(init_tracking_transforms, 3)
QUELLMAR_RECORDING_FAKE(practice_init_hud, 0)
QUELLMAR_RECORDING_FAKE(func_8002A890, 1)
QUELLMAR_RECORDING_FAKE(player_apply_move, 3)
QUELLMAR_RECORDING_FAKE(ai_min_difficulty, 1)
QUELLMAR_RECORDING_FAKE(ai_max_difficulty, 1)
QUELLMAR_RECORDING_FAKE(ai_increase_difficulty, 1)
QUELLMAR_RECORDING_FAKE(func_8001DFE4, 1)
