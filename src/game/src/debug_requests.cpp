/*
 * Queues debug requests from the UI for a game thread: a warp and a clock setting. Each request is
 * packed into one atomic word, and the game side takes and clears it with a single exchange. So
 * each request is seen once, and a newer request made before the take replaces the older one.
 */
#include "pellnor/debug_requests.h"

#include <atomic>
#include <cstdio>

namespace pellnor {
namespace {

// Written by the UI thread, taken by the game's patch code on a game thread.
std::atomic<uint16_t> pending_warp{no_pending_warp};
std::atomic<uint32_t> pending_time{no_pending_time};

} // namespace

// With one area holding one scene, do_warp accepts only area 0, scene 0.
const std::vector<AreaWarps> game_warps{{"Quell Mar", {{0, "None", {"None"}}}}};

void do_warp(int area, int scene, int entrance) {
    if (area < 0 || static_cast<size_t>(area) >= game_warps.size()) {
        std::fprintf(stderr, "[WARN] Warp to area %d refused: the warp table has %zu areas\n", area, game_warps.size());
        return;
    }
    const std::vector<SceneWarps>& scenes = game_warps[static_cast<size_t>(area)].scenes;
    if (scene < 0 || static_cast<size_t>(scene) >= scenes.size()) {
        std::fprintf(stderr, "[WARN] Warp to scene %d refused: area %d has %zu scenes\n", scene, area, scenes.size());
        return;
    }
    const int number = scenes[static_cast<size_t>(scene)].number;
    // The scene number goes above bit 8 and the entrance's low four bits go into bits 4 to 7, so
    // scene 0 with entrance 2 gives 0x0020.
    pending_warp.store(static_cast<uint16_t>((number << 8) | ((entrance & 15) << 4)), std::memory_order_release);
}

void set_time(uint8_t day, uint8_t hour, uint8_t minute) {
    // Day in bits 16 to 23, hour in bits 8 to 15, minute in bits 0 to 7: day 1, 6:30 gives
    // 0x01061E.
    pending_time.store((uint32_t{day} << 16) | (uint32_t{hour} << 8) | minute, std::memory_order_release);
}

uint16_t take_pending_warp() { return pending_warp.exchange(no_pending_warp, std::memory_order_acq_rel); }

uint32_t take_pending_time() { return pending_time.exchange(no_pending_time, std::memory_order_acq_rel); }

} // namespace pellnor
