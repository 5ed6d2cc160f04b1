#pragma once
// The debug page's requests for the game's patch code: a warp to an area,
// scene and entrance of the warp table, and a time of the in-game clock. The
// menu stores a request (release order) from the UI thread; the patch code
// reads it (acquire order) on a game thread.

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

// The pending requests, 0 before any.
uint16_t get_pending_warp();
uint32_t get_pending_time();

} // namespace pellnor
