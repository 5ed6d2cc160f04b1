#pragma once
// The one game this program runs, as the runtime sees it: its registry entry,
// the host function standing in for each RSP microcode, and the names of its
// threads.

#include <cstdint>
#include <string>
#include <vector>

#include "morvex/game_registry.h"
#include "morvex/rsp_microcode.h"
#include "tessavarine/ultra_types.h"

namespace pellnor {

// The supported games, in registration order (one).
extern std::vector<morvex::GameEntry> supported_games;

// "[Game] " and a name chosen by the thread's id (and, for ids 0 and 2, its
// priority), or the id in decimal.
std::string get_game_thread_name(const OSThread_t* thread);

} // namespace pellnor

// The microcode of a task: the audio microcode for type 2; null (after one
// line on standard error) for anything else.
morvex::rsp::microcode_t* get_rsp_microcode(const OSTask* task);
