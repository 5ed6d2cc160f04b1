// Stand-ins for what the fighter's per-frame update calls in other units and
// for the controller selector, so the update's calls can be read as a log.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(model_update, 1)
QUELLMAR_RECORDING_FAKE(hitbox_render_update, 2)
QUELLMAR_RECORDING_FAKE(func_80037E28, 1)
QUELLMAR_RECORDING_FAKE(func_800338D0, 0)
QUELLMAR_RECORDING_FAKE(func_80033D64, 0)
QUELLMAR_RECORDING_FAKE(ai_update, 1)
QUELLMAR_RECORDING_FAKE(player_select_transition, 2)
QUELLMAR_RECORDING_FAKE(check_punch_ground, 2)
QUELLMAR_RECORDING_FAKE(check_punch_air, 2)
QUELLMAR_RECORDING_FAKE(check_kick_ground, 2)
QUELLMAR_RECORDING_FAKE(check_kick_air, 2)
