#pragma once
// The whole game on a synthetic cartridge through the program's own pieces:
// its start-up and callbacks, its renderer context on the Vulkan device (the
// probed one, with the cartridge's microcode tables) in a 640 x 480 window
// showing the console's own picture, display-list submission with its
// Turbo3D translation and HUD rewrite, the game's audio through the audio
// microcode into SDL's silent driver, and the script's pads on controllers 0
// and 1. Does not return: the caller's observer ends the process.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "game_test/scripted_pads.h"
#include "pellnor_test/renderer_probe.h"

namespace quellmar::test {

struct GameInWindow {
    std::vector<uint8_t> rom;
    std::filesystem::path data_folder;
    const GameScript* script = nullptr;
    // On the game thread at controller 0's read, once per frame, with the
    // milestones the read reached (the follower has logged them).
    FrameObserver on_read;
    // On the Gfx Thread after each graphics task, and on the VI Thread at
    // each tick.
    pellnor::test::TaskObserver on_task = nullptr;
    void (*on_vi)() = nullptr;
};

[[noreturn]] void run_game_in_window(const GameInWindow& run);

} // namespace quellmar::test
