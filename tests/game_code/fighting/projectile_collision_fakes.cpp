// Stand-ins for the object creators, damage, shake and sound that colliding
// projectiles call; the object framework (and its lights) is the kernel's.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(create_3dsprite, 4)
QUELLMAR_RECORDING_FAKE(create_model_instance, 4)
QUELLMAR_RECORDING_FAKE(apply_damage_and_reaction, 3)
QUELLMAR_RECORDING_FAKE(func_80030908, 0)
QUELLMAR_RECORDING_FAKE(sound_play, 2)
