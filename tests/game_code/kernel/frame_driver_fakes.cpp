// Stand-ins for what the frame driver calls around the frame it builds: the
// controllers, the object pass, the background passes, the audio and the
// scheduler.

#include "game_test/callee_fakes.h"

QUELLMAR_RECORDING_FAKE(input_update, 0)
QUELLMAR_RECORDING_FAKE(update_all_game_objects, 0)
QUELLMAR_RECORDING_FAKE(bg_draw_all, 0)
QUELLMAR_RECORDING_FAKE(update_pcl_and_render_backgrounds, 0)
QUELLMAR_RECORDING_FAKE(process_audio_completion, 0)
QUELLMAR_RECORDING_FAKE(sync_scheduler_tasks, 0)
QUELLMAR_RECORDING_FAKE(sched_wait_vretrace, 1)
QUELLMAR_RECORDING_FAKE(submit_scheduled_tasks, 0)
