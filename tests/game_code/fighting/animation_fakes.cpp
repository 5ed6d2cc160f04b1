// Stand-ins for the selectors, the computer opponent, the model animation,
// the node depth tests, the camera and the sound service that the animation
// steps and combat states call.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(player_select_transition, 2)
QUELLMAR_RECORDING_FAKE(player_apply_move, 3)
QUELLMAR_RECORDING_FAKE(player_make_transition, 3)
QUELLMAR_RECORDING_FAKE(ai_select_transition, 1)
QUELLMAR_RECORDING_FAKE(ai_decide, 2)
QUELLMAR_RECORDING_FAKE(ai_advance_step, 1)
QUELLMAR_RECORDING_FAKE(ai_end_tactic, 1)
QUELLMAR_RECORDING_FAKE(model_change_animation, 1)
QUELLMAR_RECORDING_FAKE(model_process_animation, 1)
QUELLMAR_RECORDING_FAKE(func_80034C18, 2)
QUELLMAR_RECORDING_FAKE(func_80034A58, 1)
QUELLMAR_RECORDING_FAKE(func_80038E8C, 4)
QUELLMAR_RECORDING_FAKE(camera_save_state, 1)
QUELLMAR_RECORDING_FAKE(sound_play, 2)
