#pragma once
// The debug page's requests for the game's patch code: a warp to an area,
// scene and entrance of the warp table, and a time of the in-game clock. The
// menu stores a request (release order) from the UI thread; the patch code
// takes it (acquire-release exchange) on a game thread, so each request is
// delivered once.

#include <cstdint>
#include <string>
#include <vector>

namespace pellnor {

struct SceneWarps {
    int number = 0;
    std::string name;
    std::vector<std::string> entrances;
};

struct AreaWarps {
    std::string name;
    std::vector<SceneWarps> scenes;
};

// Built before main runs; read only afterwards.
extern const std::vector<AreaWarps> game_warps;

// Stores (scene number << 8) | ((entrance & 15) << 4) as the pending warp. An
// area or scene outside the table stores nothing.
void do_warp(int area, int scene, int entrance);
// Stores (day << 16) | (hour << 8) | minute as the pending time.
void set_time(uint8_t day, uint8_t hour, uint8_t minute);

// What the patch code sees while nothing is pending. A time request of
// 0x0000FFFF cannot be told from none.
inline constexpr uint16_t no_pending_warp = 0xFFFF;
inline constexpr uint32_t no_pending_time = 0x0000FFFF;

// The pending request, leaving none pending.
uint16_t take_pending_warp();
uint32_t take_pending_time();

} // namespace pellnor
