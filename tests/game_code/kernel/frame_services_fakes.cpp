// Stand-ins for the functions of the models, audio and fighting units that the
// kernel's object framework and frame services call (not written yet).

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(asset_find, 2)
QUELLMAR_RECORDING_FAKE(str_copy, 2)
QUELLMAR_RECORDING_FAKE(str_concat, 2)
QUELLMAR_RECORDING_FAKE(init_transform, 4)
QUELLMAR_RECORDING_FAKE(math_rotate, 2)
QUELLMAR_RECORDING_FAKE(math_translate, 2)
QUELLMAR_RECORDING_FAKE(func_80012450, 1)
QUELLMAR_RECORDING_FAKE(model_change_animation, 1)
QUELLMAR_RECORDING_FAKE(func_800359E4, 2)
QUELLMAR_RECORDING_FAKE(func_800352FC, 2)
QUELLMAR_RECORDING_FAKE(music_play, 2)
QUELLMAR_RECORDING_FAKE(audio_fade_out_all, 2)
QUELLMAR_RECORDING_FAKE(math_mtxf_apply_parent, 3)
QUELLMAR_RECORDING_FAKE(math_mtxf_mul, 3)
QUELLMAR_RECORDING_FAKE(math_mtxf2mtx, 2)
QUELLMAR_RECORDING_FAKE(func_80035DF8, 2)
QUELLMAR_RECORDING_FAKE(model_update, 1)
QUELLMAR_RECORDING_FAKE(model_update_kmd, 1)
QUELLMAR_RECORDING_FAKE(sprite3d_update, 1)
