#pragma once
// The whole game on a synthetic cartridge through the program's own pieces, in
// a fresh copy of the test process: the program's start-up and callbacks with
// its renderer context (the renderer on the Vulkan device, in a 640 x 480
// window), display-list submission with its Turbo3D translation and HUD
// rewrite, the game's audio through the audio microcode into SDL's silent
// driver, and the scripted pads. At each milestone with a picture, the game
// waits at its controller read until the frame before is drawn and shown;
// the window is captured and the colour image read back from RDRAM, and both
// are compared with what the game's memory says the frame shows.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game_test/run_log.h"
#include "milestone_pictures.h"

namespace quellmar::test {

struct PictureResult {
    std::string milestone;
    std::string source; // "window" or "rdram"
    std::string what;
    std::string result; // "ok" or what was wrong
};

struct FramesReport {
    RunReport run;
    std::vector<PictureResult> pictures;
    std::string validation; // the validation layer's messages
};

// Screenshots go to `shots` (a folder of the run's own when empty) as
// <milestone>.png (the window) and <milestone>-rdram.png (the colour image in
// RDRAM).
FramesReport run_frames(const std::vector<uint8_t>& rom, const GameScript& script,
                        const std::vector<MilestonePicture>& pictures, const std::filesystem::path& shots);

} // namespace quellmar::test
