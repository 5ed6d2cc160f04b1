/*
 * Names game threads for logs by matching a thread's id against a fixed table, and also its
 * priority where one id is shared, and prefixes the result with "[Game] ".
 */
#include <string>

#include "pellnor/game_description.h"

namespace pellnor {
namespace {

struct ThreadName {
    int32_t id;
    int32_t priority; // only for ids 0 and 2, where one id serves several threads
    const char* name;
};

constexpr int32_t any_priority = -1;

// clang-format off
constexpr ThreadName thread_names[] = {
    {0, 254, "VIMGR"},        {0, 150, "PIMGR"},       {1, any_priority, "IDLE"},
    {2, 5, "SLOWLY"},         {2, 127, "FAULT"},       {3, any_priority, "MAIN"},
    {4, any_priority, "GRAPH"}, {5, any_priority, "SCHED"}, {7, any_priority, "PADMGR"},
    {10, any_priority, "AUDIOMGR"}, {13, any_priority, "FLASHROM"}, {18, any_priority, "DMAMGR"},
    {19, any_priority, "IRQMGR"},
};
// clang-format on

} // namespace

std::string get_game_thread_name(const OSThread_t* thread) {
    for (const ThreadName& row : thread_names) {
        // Rows are scanned in order and the first match wins: id 2 at priority 127 gives "[Game]
        // FAULT", while id 2 at priority 6 matches no row.
        if (row.id == thread->id && (row.priority == any_priority || row.priority == thread->priority)) {
            return std::string("[Game] ") + row.name;
        }
    }
    // An unlisted thread falls back to its number, so id 6 gives "[Game] 6".
    return "[Game] " + std::to_string(thread->id);
}

} // namespace pellnor
