#pragma once
// Temporary changes to the game's display lists for the time of one
// submission: every changed word is recorded with its old value and put back
// when the record is restored or goes out of scope, whichever way the
// submission ends. The game leaves its lists alone until the task's DP
// completion, which comes after the submission returns.

#include <cstdint>
#include <utility>
#include <vector>

#include "pellnor/display_list_switches.h"

namespace pellnor::renderer {

class PatchRecord {
public:
    explicit PatchRecord(uint8_t* rdram) : rdram(rdram) {}
    ~PatchRecord() { restore(); }
    PatchRecord(const PatchRecord&) = delete;
    PatchRecord& operator=(const PatchRecord&) = delete;

    // Records the word at `address` (an RDRAM offset, two low bits cleared),
    // then stores `value` there.
    void set(uint32_t address, uint32_t value);
    // Puts every recorded word back, the newest change first, so a word changed
    // twice ends with the value it had before the first change.
    void restore();
    bool empty() const { return changes.empty(); }

private:
    uint8_t* rdram;
    std::vector<std::pair<uint32_t, uint32_t>> changes; // address, old word
};

// The top-level list of a task: `size` bytes from `start`, never past what a
// 24-bit RSP address reaches.
struct TopLevelList {
    uint32_t start;
    uint32_t end;
    TopLevelList(uint32_t start, uint32_t size);
};

// The positions of the first two display-list calls (G_DL) before the end of
// the list (G_ENDDL); 0 where there is none.
struct ListCalls {
    uint32_t first = 0;
    uint32_t second = 0;
};
ListCalls find_list_calls(uint8_t* rdram, const TopLevelList& list);

// The developer patch pass over a task's top-level list (sub-lists are not
// followed, except the HUD's for its experiments).
void run_patch_pass(uint8_t* rdram, const TopLevelList& list, const DisplayListSwitches& switches,
                    PatchRecord& patches);

} // namespace pellnor::renderer
