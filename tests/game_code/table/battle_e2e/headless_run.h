#pragma once
// Runs the whole game headless on a synthetic cartridge, in a fresh copy of
// the test process: the real game table booted through morvex::start, a
// scripted controller, and milestones checked on the game thread at every
// controller read. The run ends when the last milestone is reached, when the
// frame budget is spent, or when the game ends the process (an unwritten
// function or a lookup miss); the report says which.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quellmar::test {

// Something the game shows in its memory, checked once per controller read.
struct Milestone {
    std::string name;
    std::function<bool(uint8_t* rdram)> reached;
};

struct HeadlessScript {
    std::vector<Milestone> milestones; // in the order the run must reach them
    // Buttons of controller 0 or 1 on the given read (one read per frame).
    std::function<uint16_t(uint8_t* rdram, int controller, uint32_t read)> pad;
    uint32_t read_budget = 3000;
};

struct HeadlessReport {
    std::vector<std::string> reached;   // milestones, in order
    std::vector<uint16_t> modes;        // every mode the game ran, in order
    std::string end;                    // "goal", "budget" or "exit"
    std::optional<uint32_t> trap;       // the unwritten function (or missing address) that ended the run
    int wait_status = 0;                // the child's, as waitpid gives it
    std::string output;                 // everything the run printed

    // What ended the run, in one line.
    std::string summary() const;
};

HeadlessReport run_headless(const std::vector<uint8_t>& rom, const HeadlessScript& script);

} // namespace quellmar::test
