// Stand-ins for the functions of the other units that the menus' screens,
// workers and cheat codes call.

#include "mode_fixture.h"

MODES_FAKE(asset_find, 2)
MODES_FAKE(bg_layer_create, 7)
MODES_FAKE(bg_layer_delete, 1)
MODES_FAKE(create_model_instance, 4)
MODES_FAKE(create_ui_element, 3)
MODES_FAKE(create_worker, 2)
MODES_FAKE(draw_translucent_quad, 2)
MODES_FAKE(mem_free, 1)
MODES_FAKE(music_set_volume, 1)
MODES_FAKE(sound_play, 2)
MODES_FAKE(sound_set_volume, 2)
MODES_FAKE(str_concat, 2)
MODES_FAKE(str_copy, 2)
MODES_FAKE(alSeqSetLoc, 2)
MODES_FAKE(alSeqpPlay, 1)
MODES_FAKE(alSeqpStop, 1)
MODES_FAKE(create_hud_message, 2)
MODES_FAKE(func_80015FB4, 1)
MODES_FAKE(model_update, 1)
MODES_FAKE(practice_enter_pause, 1)
MODES_FAKE(render_frame, 0)
MODES_FAKE(sched_wait_vretrace, 1)
MODES_FAKE(sync_scheduler_tasks, 0)
