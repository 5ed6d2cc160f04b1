// Stand-ins for the object creators, lights, damage code, screen shake and
// sound that the projectiles call.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(create_3dsprite, 4)
QUELLMAR_RECORDING_FAKE(create_model_instance, 4)
QUELLMAR_RECORDING_FAKE(create_light, 2)
QUELLMAR_RECORDING_FAKE(apply_damage_and_reaction, 3)
QUELLMAR_RECORDING_FAKE(func_80030908, 0)
QUELLMAR_RECORDING_FAKE(sound_play, 2)
