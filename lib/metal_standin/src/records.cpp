/*
 * Keeps thread-safe logs for tests. Each Recorder holds an ordered list of calls behind its own
 * mutex, and a process-wide list of misuse messages sits behind a separate mutex. Readers always
 * get copies, so no lock is held while results are examined.
 */
#include "metal_standin/records.h"

namespace metal_standin {

void Recorder::record(Call call) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(call));
}

std::vector<Call> Recorder::calls() const {
    std::lock_guard lock(mutex);
    return log;
}

std::vector<std::string> Recorder::callNames() const {
    std::lock_guard lock(mutex);
    std::vector<std::string> names;
    names.reserve(log.size());
    for (const Call& call : log) {
        names.push_back(call.name);
    }
    return names;
}

// Keeps the order in which the calls were recorded.
std::vector<Call> Recorder::callsNamed(const std::string& name) const {
    std::lock_guard lock(mutex);
    std::vector<Call> found;
    for (const Call& call : log) {
        if (call.name == name) {
            found.push_back(call);
        }
    }
    return found;
}

// Builds the matching copies only to count them.
size_t Recorder::countNamed(const std::string& name) const { return callsNamed(name).size(); }

namespace {

// The process's misuse log; any thread reports, tests read.
std::mutex misuseMutex;
std::vector<std::string> misuseLog;

} // namespace

void reportMisuse(const std::string& text) {
    std::lock_guard lock(misuseMutex);
    misuseLog.push_back(text);
}

std::vector<std::string> misuses() {
    std::lock_guard lock(misuseMutex);
    return misuseLog;
}

// Reports made by other threads after this call are kept.
void clearMisuses() {
    std::lock_guard lock(misuseMutex);
    misuseLog.clear();
}

} // namespace metal_standin
