#pragma once
// The mode runners on synthetic RDRAM with every function of the other units
// stood in for: creators hand out zeroed objects with one task, layers of a
// chosen height, models of a chosen length; the asset table answers the names
// a test loads; the string routines work on guest strings; the main loop runs
// the workers' update callbacks frame by frame when a test asks for it. Calls
// are logged with any argument on the guest stack shown as the string there
// when the call was made.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game_common/call.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_modes/functions.h"
#include "game_modes/memory_map.h"
#include "game_test/callee_fakes.h"
#include "game_test/game_fixture.h"
#include "game_test/guest_callbacks.h"

namespace quellmar::test {

namespace game_object = kernel::game_object;
namespace object_task = kernel::object_task;
namespace controller_record = kernel::controller_record;
namespace player_record = fighting::player_record;
namespace settings_record = modes::player_settings_record;

// Records the call and the guest strings its stack-buffer arguments hold.
void record_mode_call(const char* name, uint8_t* rdram, morvex_context* ctx, uint32_t words);

// A word as the logs show it: upper-case hex without leading zeros.
std::string hex(uint32_t value);

// A stage's two background layers (the back one scrolling at twice the
// front's parallax by default) and its projection, under `tag`.
struct StageCalls {
    uint32_t back = 0;
    int32_t back_y = 0;
    uint32_t front = 0;
    int32_t front_y = 0;
    uint32_t projection = 0;
    uint32_t tag = 1;
    uint32_t back_parallax = 0x2000;
    uint32_t front_parallax = 0x1000;
};
// The calls that make the stage, as the logs show them.
std::vector<std::string> stage_calls(const StageCalls& stage);

// Pieces of a log, one after another.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> pieces);

// Where the fixture puts what the game would allocate.
inline constexpr uint32_t fixture_objects = 0x80300000;
inline constexpr uint32_t fixture_tasks = 0x80310000;
inline constexpr uint32_t fixture_layers = 0x80320000;
inline constexpr uint32_t fixture_tables = 0x80330000;
inline constexpr uint32_t fixture_models = 0x80400000;
inline constexpr uint32_t fixture_end = 0x80480000;

// An object one of the creators handed out.
struct Made {
    std::string kind; // "worker", "element", "model"
    uint32_t object = 0;
    uint32_t callback = 0; // update (workers), first task callback (elements, models)
    uint32_t data = 0;     // the model data a model instance was made from
};

struct SceneFighter {
    uint32_t p = 0;
    uint32_t object = 0;
    uint32_t model = 0;
    uint32_t state_task = 0;
    uint32_t tracking_task = 0;
    uint32_t combat_states = 0;
};

class ModeFixture : public GameFixture {
protected:
    void SetUp() override;

    // The calls of the other units, in order.
    std::vector<std::string> log() const;
    std::vector<std::string> log_of(const std::string& name) const;
    // The scene set-up's calls: both fighters spawned and the camera's orbit
    // started; then, with `featuring`, that side's opening move.
    std::vector<std::string> fighters_and_camera() const;
    std::vector<std::string> featuring(uint32_t side, uint32_t move) const;

    // Loads `name` under `tag`: asset_find answers its index, whose entry
    // holds `data` (+0) and `model` (+4).
    void load(const std::string& name, uint16_t tag, uint32_t data, uint32_t model = 0);
    void write_string(uint32_t address, const std::string& text);
    std::string string_at(uint32_t address) const;

    void settings(uint32_t side, int16_t character, uint8_t is_computer, uint8_t stage_owner = 0);
    uint32_t settings_of(uint32_t side) const;
    uint32_t controller(uint32_t side) const;
    void press(uint32_t side, uint16_t buttons);

    // From now on the main loop runs frames: each calls `before_frame`, then
    // every live worker's update callback (through its N64 address), until the
    // mode is left or `most` frames have run; `frames_run` keeps each loop's
    // count.
    void run_workers_in_main_loop(int most = 4000);
    static void stand_at(std::initializer_list<std::pair<uint32_t, morvex_func_t*>> functions);

    // The objects made, in order.
    std::vector<Made> made;
    const Made* made_with(uint32_t callback) const;
    // What the fake models made by create_model_instance play: frames.
    int32_t model_frames = 100;
    // The height of the next layers.
    uint32_t layer_height = 400;
    std::vector<uint32_t> layers;
    // Frames the scene animations have (func_80037394's answer).
    uint32_t animation_frames = 90;
    std::function<void(int frame)> before_frame;
    std::vector<int> frames_run;

    SceneFighter fighter[2];
    uint32_t camera = 0;

private:
    uint32_t make_object(const std::string& kind, uint32_t callback, uint32_t data = 0);
    void main_loop();
    std::map<std::pair<std::string, uint16_t>, int32_t> assets_;
    bool loop_runs_ = false;
    int loop_most_ = 0;
};

} // namespace quellmar::test

// A stand-in for `name` of another unit that logs its first `words` words.
#define MODES_FAKE(name, words)                                                                                        \
    extern "C" void name(uint8_t* rdram, morvex_context* ctx) {                                                        \
        quellmar::test::record_mode_call(#name, rdram, ctx, words);                                                    \
    }
