// The ten battle runners, one per character's stage, and the battle scene of
// mode 17. The round flow and the pause menu choose the next mode.

#include "battle_setup.h"
#include "layers.h"
#include "mode_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int32_t trimmed_rows = 16;

struct BattleStage {
    StageLayers layers;
    uint32_t projection;
    bool trim; // the back layer loses its last rows
};

// Names of the game's data: back layer, front layer, stage projection.
constexpr BattleStage brul{{0x80053F04, 74, 0x80053F08, 15}, 0x80053F0C, true};
constexpr BattleStage tovin{{0x80053F18, 74, 0x80053F1C, 15}, 0x80053F20, true};
constexpr BattleStage kalvoris{{0x80053F28, -20, 0x80053F2C, 8}, 0x80053F30, true};
constexpr BattleStage serathel{{0x80053F38, 40, 0x80053F3C, -24}, 0x80053F40, true};
constexpr BattleStage ulla{{0x80053F48, 52, 0x80053F4C, 0}, 0x80053F50, true};
constexpr BattleStage vantrel{{0x80053F58, 96, 0x80053F5C, 8}, 0x80053F60, true};
constexpr BattleStage pavra{{0x80053F68, 94, 0x80053F6C, -8}, 0x80053F70, false};
constexpr BattleStage merovin{{0x80053F78, -7, 0x80053F7C, -64}, 0x80053F80, true};
constexpr BattleStage throde{{0x80053F88, 20, 0x80053F8C, -24}, 0x80053F90, true};
constexpr BattleStage bellaqor{{0x80053F98, -6, 0x80053F9C, 4}, 0x80053FA0, true};

constexpr BattleStage scene_17{{0x800546A4, 74, 0x800546A8, 15}, 0x800546AC, false};
constexpr uint32_t scene_17_folder = 0x8005469C;

// The tag the stage images are loaded under: the second side's stage owner.
uint32_t stage_tag(uint8_t* rdram) { return read(rdram, settings_of(1), settings_record::stage_owner); }

// Stage, stage projection, battle HUD and the intro camera move.
void build_stage(uint8_t* rdram, morvex_context* ctx, const BattleStage& stage, uint32_t tag) {
    const uint32_t back = create_stage_layers(rdram, ctx, stage.layers, tag);
    if (stage.trim && back != 0) {
        write(rdram, back, kernel::bg_layer::height,
              read(rdram, back, kernel::bg_layer::height) - static_cast<uint32_t>(trimmed_rows));
    }
    call_game(rdram, ctx, func_8001B5B0, stage.projection, tag);
    call_game(rdram, ctx, func_80029630);
    restart_camera_intro(rdram);
}

void run_battle(uint8_t* rdram, morvex_context* ctx, const BattleStage& stage) {
    const uint32_t tag = stage_tag(rdram);
    call_game(rdram, ctx, battle_preload);
    build_stage(rdram, ctx, stage, tag);
    call_game(rdram, ctx, battle_round_init);
    call_game(rdram, ctx, game_main_loop);
    call_game(rdram, ctx, battle_cleanup);
}

} // namespace

extern "C" void run_battle_brul_mode(uint8_t* rdram, morvex_context* ctx) { run_battle(rdram, ctx, brul); }
extern "C" void run_battle_tovin_mode(uint8_t* rdram, morvex_context* ctx) { run_battle(rdram, ctx, tovin); }
extern "C" void run_battle_kalvoris_mode(uint8_t* rdram, morvex_context* ctx) { run_battle(rdram, ctx, kalvoris); }
extern "C" void run_battle_serathel_mode(uint8_t* rdram, morvex_context* ctx) { run_battle(rdram, ctx, serathel); }
extern "C" void run_battle_ulla_mode(uint8_t* rdram, morvex_context* ctx) { run_battle(rdram, ctx, ulla); }
extern "C" void run_battle_vantrel_mode(uint8_t* rdram, morvex_context* ctx) { run_battle(rdram, ctx, vantrel); }
extern "C" void run_battle_pavra_mode(uint8_t* rdram, morvex_context* ctx) { run_battle(rdram, ctx, pavra); }
extern "C" void run_battle_merovin_mode(uint8_t* rdram, morvex_context* ctx) { run_battle(rdram, ctx, merovin); }
extern "C" void run_battle_throde_mode(uint8_t* rdram, morvex_context* ctx) { run_battle(rdram, ctx, throde); }
extern "C" void run_battle_bellaqor_mode(uint8_t* rdram, morvex_context* ctx) { run_battle(rdram, ctx, bellaqor); }

// run_17_mode: a battle on the stage of mode 17 without preload, wait screen,
// round set-up or clean-up; its folder stays loaded.
extern "C" void run_17_mode(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t tag = stage_tag(rdram);
    call_game(rdram, ctx, asset_open_folder, scene_17_folder, battle_tag);
    call_game(rdram, ctx, spawn_player, 0);
    call_game(rdram, ctx, spawn_player, 1);
    build_stage(rdram, ctx, scene_17, tag);
    call_game(rdram, ctx, game_main_loop);
}
