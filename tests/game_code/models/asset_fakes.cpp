// Stand-ins for what the loaders call outside their own code: the cartridge
// reads (served by the fixture from its ROM image), the model builders of the
// models code, the audio code's set-up routines and the round intro.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(dma_read, 3)
QUELLMAR_RECORDING_FAKE(dma_read_noblock, 3)
QUELLMAR_RECORDING_FAKE(model_asset_load_from_memory_slot, 2)
QUELLMAR_RECORDING_FAKE(model_asset_build_from_file, 1)
QUELLMAR_RECORDING_FAKE(model_init_from_asset, 6)
QUELLMAR_RECORDING_FAKE(model_build_vertex_normals, 1)
QUELLMAR_RECORDING_FAKE(func_80035CCC, 1)
QUELLMAR_RECORDING_FAKE(func_8000DAB0, 5)
QUELLMAR_RECORDING_FAKE(alSeqNew, 3)
QUELLMAR_RECORDING_FAKE(alSeqNewMarker, 3)
QUELLMAR_RECORDING_FAKE(alSeqpLoop, 4)
QUELLMAR_RECORDING_FAKE(alSeqpSetBank, 2)
QUELLMAR_RECORDING_FAKE(alSeqpSetSeq, 2)
QUELLMAR_RECORDING_FAKE(alSeqpSetVol, 2)
QUELLMAR_RECORDING_FAKE(alBnkfNew, 2)
QUELLMAR_RECORDING_FAKE(sound_init_player, 3)
