#pragma once
// Hands the game's graphics tasks to the renderer: Turbo3D tasks translated
// into a display list of the standard microcode, the HUD's 2D list rewritten
// for the time of the submission, and the developer switches that log tasks,
// dump memory and patch the game's lists for one submission (every changed
// word is put back before the submission returns). Gfx Thread only, between
// the task's SP and DP completions: the game leaves the task's lists alone
// until the DP completion.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "morvex_abi/ultra.h"
#include "pellnor/display_list_switches.h"

namespace pellnor::renderer {

class PatchRecord;

// The game's microcode: Turbo3D's text, and the standard F3D-family text and
// data, under which translated Turbo3D lists run and whose tasks get the HUD fix.
inline constexpr uint32_t turbo3d_ucode = 0x47990;
inline constexpr uint32_t standard_ucode = 0x46560;
inline constexpr uint32_t standard_ucode_data = 0x55860;
// Where the late-HUD submission writes its list.
inline constexpr uint32_t late_hud_list_address = 0xBFFE00;

// What submission asks of the renderer.
class DisplayListRenderer {
public:
    virtual ~DisplayListRenderer() = default;
    // Returns the RSP emulation to its initial state.
    virtual void reset_rsp() = 0;
    // Selects the microcode at these RDRAM addresses and resets its task state.
    virtual void load_ucode(uint32_t text, uint32_t data) = 0;
    // Runs the high-level display list at this RDRAM address, then raises SP.
    virtual void process_display_lists(uint32_t list) = 0;
};

class DisplayListSubmission {
public:
    // Dumps are written into `dump_folder`.
    DisplayListSubmission(uint8_t* rdram, DisplayListRenderer& renderer,
                          std::filesystem::path dump_folder = "/tmp");

    // Announces a microcode the first time a task uses it.
    void announce(const OSTask& task);
    // Everything after the texture packs: RSP reset, counting, logs and dumps,
    // then the translated Turbo3D list or the task's own list.
    void submit(const OSTask& task);

private:
    void dump_task(const OSTask& task);
    void submit_turbo3d(const OSTask& task);
    void submit_display_list(const OSTask& task);
    // True when the late HUD was submitted, which ends the task.
    bool submit_late_hud(const OSTask& task, PatchRecord& patches);
    void apply_hud_fix(const OSTask& task, PatchRecord& patches);

    uint8_t* rdram;
    DisplayListRenderer& renderer;
    std::filesystem::path dump_folder;
    // Read at the first task.
    std::optional<DisplayListSwitches> switches;
    std::unordered_set<uint32_t> logged_ucodes;
    uint64_t task_counter = 0;
    uint64_t turbo3d_counter = 0;
};

} // namespace pellnor::renderer
