#pragma once
// A scripted run of the whole game in a child process writes one line per
// event to its standard error ("mode M at read R", "milestone NAME at read R",
// "end HOW"); the test reads them back into a report. The runtime's own miss
// line ("Failed to find function at 0x...") names an unwritten function or a
// missing address that ended the run.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game_test/game_script.h"

namespace quellmar::test {

// The child's side: where the run stands in its script. Game thread only.
class ScriptFollower {
public:
    explicit ScriptFollower(const GameScript& script) : script(script) {}

    // At controller 0's read, once per frame: counts the read, logs a change
    // of the running mode and returns (and logs) the milestones reached, in
    // order (several may pass at one read).
    std::vector<const Milestone*> observe(uint8_t* rdram);
    // The milestones the game's memory shows when the process ends early.
    void observe_at_exit(uint8_t* rdram);
    // The script's buttons for `controller` at the current read.
    uint16_t buttons(uint8_t* rdram, int controller) const { return script.pad(rdram, controller, reads_); }

    uint32_t reads() const { return reads_; }
    bool finished() const { return next == script.milestones.size(); }
    bool over_budget() const { return reads_ > script.read_budget; }

private:
    std::vector<const Milestone*> check(uint8_t* rdram, const char* when);

    const GameScript& script;
    uint32_t reads_ = 0;
    size_t next = 0;
    int last_mode = -1;
};

// Logs how the run ended ("goal" or "budget") and ends the process with
// status 0 at once: nothing of the runtime is torn down under the game.
[[noreturn]] void end_run(const char* how);

// The parent's side.
struct RunReport {
    std::vector<std::string> reached;   // milestones, in order
    std::vector<uint16_t> modes;        // every mode the game ran, in order
    std::string end;                    // "goal", "budget" or "exit"
    std::optional<uint32_t> trap;       // the unwritten function (or missing address) that ended the run
    int wait_status = 0;                // the child's, as waitpid gives it
    std::string output;                 // everything the run printed

    // What ended the run, in one line.
    std::string summary() const;
};

RunReport read_run_report(const std::filesystem::path& file, int wait_status);

} // namespace quellmar::test
