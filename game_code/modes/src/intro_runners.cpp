// The ten intro runners: a character's story scene over its stage, with the
// long text that scrolls up over it. The text worker picks the battle that
// follows.

#include "battle_setup.h"
#include "layers.h"
#include "mode_records.h"
#include "scene_setup.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint32_t featured_text_worker = 1;
constexpr uint32_t opening_move = 112;
constexpr int32_t text_top = 250;

// One intro's data: the folder opened under scene_tag, the image of the scrolling text, the
// stage's layers and the projection passed to func_8001B5B0 with the stage tag.
struct Intro {
    uint32_t folder;
    uint32_t text;
    StageLayers stage;
    uint32_t projection;
};

// Names of the game's data: folder, text image, stage layers, projection.
constexpr Intro brul{0x80053FB4, 0x80053FC4, {0x80053FCC, 74, 0x80053FD0, 15}, 0x80053FD4};
// Only this stage sets the two trailing StageLayers fields; the other intros leave them to
// StageLayers' defaults or zero.
constexpr Intro tovin{0x80053FDC, 0x80053FEC, {0x80053FF4, 74, 0x80053FF8, 15, 0x10000, 0x8000}, 0x80053FFC};
constexpr Intro kalvoris{0x80054004, 0x80054014, {0x8005401C, -8, 0x80054020, 8}, 0x80054024};
constexpr Intro serathel{0x8005402C, 0x8005403C, {0x80054044, 32, 0x80054048, -24}, 0x8005404C};
constexpr Intro ulla{0x80054054, 0x80054060, {0x80054068, 52, 0x8005406C, 0}, 0x80054070};
constexpr Intro vantrel{0x80054078, 0x80054088, {0x80054090, 96, 0x80054094, 8}, 0x80054098};
constexpr Intro pavra{0x800540A0, 0x800540B0, {0x800540B8, 94, 0x800540BC, -8}, 0x800540C0};
constexpr Intro merovin{0x800540C8, 0x800540D8, {0x800540E0, 0, 0x800540E4, -64}, 0x800540E8};
constexpr Intro throde{0x800540F0, 0x80054100, {0x80054108, 26, 0x8005410C, -24}, 0x80054110};
constexpr Intro bellaqor{0x80054118, 0x80054128, {0x80054130, -6, 0x80054134, 4}, 0x80054138};

void run_intro(uint8_t* rdram, morvex_context* ctx, const Intro& intro) {
    // The stage's assets belong to the tag in player 2's settings record, separate from scene_tag,
    // so the two sets can be released apart below.
    const uint32_t stage_tag = read(rdram, settings_of(1), settings_record::stage_owner);
    call_game(rdram, ctx, asset_open_folder, intro.folder, scene_tag);
    // A nonzero first argument makes func_80007F4C create the text worker; move 112 is applied to
    // the featured fighter.
    call_game(rdram, ctx, func_80007F4C, featured_text_worker, opening_move, scene_tag);
    // The text layer is made in the foreground under scene_tag at y 250 and becomes the scroll
    // layer.
    set_scroll_layer(rdram, create_layer(rdram, ctx, {intro.text, 0, text_top, 0, 0, layer_foreground, scene_tag}));
    create_stage_layers(rdram, ctx, intro.stage, stage_tag);
    call_game(rdram, ctx, func_8001B5B0, intro.projection, stage_tag);
    // Runs the scene until its loop ends; the calls below run only after that.
    call_game(rdram, ctx, game_main_loop);
    // The scene folder's tag is passed once the scene is over, before battle_cleanup.
    call_game(rdram, ctx, func_8002630C, scene_tag);
    call_game(rdram, ctx, battle_cleanup);
    // The demonstration's battle follows on the same stage.
    if (read(rdram, game_request) != request_demo) {
        call_game(rdram, ctx, func_8002630C, stage_tag);
    }
}

} // namespace

// Each entry point runs the same sequence with its own Intro record; they differ only in the data
// above.
extern "C" void run_intro_brul_mode(uint8_t* rdram, morvex_context* ctx) { run_intro(rdram, ctx, brul); }
extern "C" void run_intro_tovin_mode(uint8_t* rdram, morvex_context* ctx) { run_intro(rdram, ctx, tovin); }
extern "C" void run_intro_kalvoris_mode(uint8_t* rdram, morvex_context* ctx) { run_intro(rdram, ctx, kalvoris); }
extern "C" void run_intro_serathel_mode(uint8_t* rdram, morvex_context* ctx) { run_intro(rdram, ctx, serathel); }
extern "C" void run_intro_ulla_mode(uint8_t* rdram, morvex_context* ctx) { run_intro(rdram, ctx, ulla); }
extern "C" void run_intro_vantrel_mode(uint8_t* rdram, morvex_context* ctx) { run_intro(rdram, ctx, vantrel); }
extern "C" void run_intro_pavra_mode(uint8_t* rdram, morvex_context* ctx) { run_intro(rdram, ctx, pavra); }
extern "C" void run_intro_merovin_mode(uint8_t* rdram, morvex_context* ctx) { run_intro(rdram, ctx, merovin); }
extern "C" void run_intro_throde_mode(uint8_t* rdram, morvex_context* ctx) { run_intro(rdram, ctx, throde); }
extern "C" void run_intro_bellaqor_mode(uint8_t* rdram, morvex_context* ctx) { run_intro(rdram, ctx, bellaqor); }
