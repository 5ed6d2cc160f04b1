#pragma once
// A scripted run of the whole game: milestones the run must reach in order,
// each a condition on the game's memory checked once per controller read, and
// the pads that take the game there. Followed on the game thread at controller
// 0's read, once per frame.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quellmar::test {

// Something the game shows in its memory, checked once per controller read.
struct Milestone {
    std::string name;
    std::function<bool(uint8_t* rdram)> reached;
};

struct GameScript {
    std::vector<Milestone> milestones; // in the order the run must reach them
    // Buttons of controller 0 or 1 on the given read (one read per frame).
    std::function<uint16_t(uint8_t* rdram, int controller, uint32_t read)> pad;
    uint32_t read_budget = 3000;
};

} // namespace quellmar::test
