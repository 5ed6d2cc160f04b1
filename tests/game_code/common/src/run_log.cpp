/*
 * Logs a run's progress to stderr as text lines and reads them back into a RunReport.
 * ScriptFollower::observe, called on each input read, counts reads, logs mode changes and logs
 * milestones as the script reaches them; end_run logs the end reason and leaves the process at
 * once. read_run_report parses the captured output file, and summary turns the report into one
 * sentence, naming a trapped address from the game's function list when it is listed.
 */
#include "game_test/run_log.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "game_common/memory.h"
#include "game_kernel/memory_map.h"
#include "game_table/game_table.h"

namespace quellmar::test {

// Milestones are taken strictly in script order: a later one already true waits until every
// earlier one is reached, and several can be logged in one call. The pointers point into
// script.milestones.
std::vector<const Milestone*> ScriptFollower::check(uint8_t* rdram, const char* when) {
    std::vector<const Milestone*> reached;
    while (next < script.milestones.size() && script.milestones[next].reached(rdram)) {
        std::fprintf(stderr, "milestone %s %s\n", script.milestones[next].name.c_str(), when);
        reached.push_back(&script.milestones[next++]);
    }
    return reached;
}

std::vector<const Milestone*> ScriptFollower::observe(uint8_t* rdram) {
    reads_++;
    // A mode is logged only when it differs from the last one seen, so a run logs each change
    // once.
    const int mode = read(rdram, kernel::running_mode);
    if (mode != last_mode) {
        std::fprintf(stderr, "mode %d at read %u\n", mode, reads_);
        last_mode = mode;
    }
    // 32 bytes hold "at read " plus the ten digits of any unsigned value.
    char when[32];
    std::snprintf(when, sizeof(when), "at read %u", reads_);
    return check(rdram, when);
}

void ScriptFollower::observe_at_exit(uint8_t* rdram) { check(rdram, "at exit"); }

// std::_Exit skips destructors, atexit handlers and stdio flushing, so stderr is flushed first or
// the end line could be lost; the exit status is 0 for every reason.
void end_run(const char* how) {
    std::fprintf(stderr, "end %s\n", how);
    std::fflush(stderr);
    std::_Exit(0);
}

// A missing file gives empty output. Each line is tried against the formats in order; a milestone
// name stops at the first whitespace, a later end line replaces an earlier one, and with no end
// line the end is "exit".
RunReport read_run_report(const std::filesystem::path& file, int wait_status) {
    RunReport report;
    report.wait_status = wait_status;
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    report.output = all.str();
    std::istringstream lines(report.output);
    for (std::string line; std::getline(lines, line);) {
        unsigned value = 0;
        char name[128] = {};
        if (std::sscanf(line.c_str(), "mode %u at read", &value) == 1) {
            report.modes.push_back(static_cast<uint16_t>(value));
        } else if (std::sscanf(line.c_str(), "milestone %127s ", name) == 1) {
            report.reached.push_back(name);
        } else if (std::sscanf(line.c_str(), "end %127s", name) == 1) {
            report.end = name;
        } else if (std::sscanf(line.c_str(), "Failed to find function at 0x%x", &value) == 1) {
            report.trap = value;
        }
    }
    if (report.end.empty()) report.end = "exit";
    return report;
}

// Reasons are checked in order: goal, budget, trapped address, signal, then exit status; snprintf
// cuts any line past 95 characters.
std::string RunReport::summary() const {
    std::string text = reached.empty() ? "no milestone" : "last milestone " + reached.back();
    char line[96];
    if (end == "goal") {
        text += ", every milestone reached";
    } else if (end == "budget") {
        text += ", frame budget spent";
    } else if (trap) {
        const code::FunctionInfo* listed = nullptr;
        // The whole list is scanned, so if two entries share an address the later one is named.
        for (size_t i = 0; i < code::function_list_size; i++) {
            if (code::function_list[i].vram == *trap) listed = &code::function_list[i];
        }
        if (listed != nullptr) {
            std::snprintf(line, sizeof(line), ", then the game reached the trap of %s (0x%08X, %s)", listed->name,
                          *trap, listed->unit);
        } else {
            std::snprintf(line, sizeof(line), ", then the game called 0x%08X, which no list registers", *trap);
        }
        text += line;
    } else if (WIFSIGNALED(wait_status)) {
        std::snprintf(line, sizeof(line), ", then the run died of signal %d", WTERMSIG(wait_status));
        text += line;
    } else {
        std::snprintf(line, sizeof(line), ", then the run ended with status %d", WEXITSTATUS(wait_status));
        text += line;
    }
    return text;
}

} // namespace quellmar::test
