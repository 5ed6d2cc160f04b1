// The host functions at fixed N64 addresses that the port's patch code and
// mods call. The addresses are an interface with code built elsewhere: a row
// never moves, and the gaps stay unused.
#include "pellnor/registration.h"

#include "game_sdk/functions.h"
#include "morvex/pi.h"
#include "morvex/save_routines.h"
#include "pellnor/patch_functions.h"
#include "tessavarine/sdk_entry_points.h"

namespace pellnor {

// clang-format off
const ManualPatchSymbol manual_patch_symbols[] = {
    {0x8F000000u, morvex_puts},
    {0x8F000004u, morvex_exit},
    {0x8F000010u, osRecvMesg_morvex},
    {0x8F000014u, osSendMesg_morvex},
    {0x8F000018u, morvex_get_gyro_deltas},
    {0x8F00001Cu, morvex_get_target_aspect_ratio},
    {0x8F000020u, morvex_get_pending_warp},
    {0x8F000024u, morvex_powf},
    {0x8F000028u, morvex_get_target_framerate},
    {0x8F00002Cu, morvex_get_targeting_mode},
    {0x8F000030u, morvex_get_bgm_volume},
    {0x8F000034u, morvex_get_low_health_beeps_enabled},
    {0x8F000038u, __sinf_morvex},
    {0x8F00003Cu, __cosf_morvex},
    {0x8F000040u, osEepromRead_morvex},
    {0x8F000044u, osEepromWrite_morvex},
    {0x8F000048u, osCreateMesgQueue_morvex},
    {0x8F00004Cu, morvex_set_current_frame_poll_id},
    {0x8F000050u, morvex_time_us},
    {0x8F000054u, morvex_measure_latency},
    {0x8F000058u, osViGetCurrentFramebuffer_morvex},
    {0x8F000060u, osFlashWriteArray_morvex},
    {0x8F000064u, osFlashWriteBuffer_morvex},
    {0x8F000068u, osWritebackDCache_morvex},
    {0x8F00006Cu, morvex_get_pending_set_time},
    {0x8F000070u, osContStartReadData_morvex},
    {0x8F000074u, osContGetReadData_morvex},
    {0x8F000078u, osContStartQuery_morvex},
    {0x8F00007Cu, osContGetQuery_morvex},
    {0x8F000080u, morvex_get_mouse_deltas},
    {0x8F000088u, osGetTime_morvex},
    {0x8F000090u, morvex_load_overlays},
    {0x8F000094u, osInvalICache_morvex},
    {0x8F00009Cu, morvex_get_camera_inputs},
    {0x8F0000A0u, morvex_set_right_analog_suppressed},
    {0x8F0000A4u, morvex_get_inverted_axes},
    {0x8F0000A8u, morvex_high_precision_fb_enabled},
    {0x8F0000ACu, morvex_get_resolution_scale},
    {0x8F0000B0u, morvex_get_analog_inverted_axes},
    {0x8F0000B4u, osViSwapBuffer_morvex},
    {0x8F0000B8u, sqrtf_morvex},
    {0x8F0000C0u, osEepromProbe_morvex},
    {0x8F0000C4u, osCartRomInit_morvex},
    {0x8F0000C8u, osEPiStartDma_morvex},
    {0x8F0000CCu, osAiSetFrequency_morvex},
    {0x8F0000D0u, osWritebackDCacheAll_morvex},
    {0x8F0000D4u, morvex_get_sfx_volume},
    {0x8F0000D8u, morvex_get_voice_volume},
    {0x8F0000DCu, osCreateThread_morvex},
    {0x8F0000E0u, osStartThread_morvex},
    {0x8F0000E4u, morvex_get_film_grain_enabled},
    {0x8F0000E8u, morvex_get_invert_y_axis_mode},
    {0x8F0000ECu, morvex_get_radio_comm_box_mode},
    {0x8F1000B0u, morvex_get_window_resolution},
    {0, nullptr},
};
// clang-format on

} // namespace pellnor
