#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// What the stand-in keeps of the calls it receives, for tests to read back.
// Lives in its own namespace: nothing here has a counterpart in Apple's
// interfaces.
namespace metal_standin {

// One call as received: its method name, the objects passed (compared by
// address, never followed), the integral and floating-point arguments in the
// order they were passed, and any bytes handed over.
struct Call {
    std::string name;
    std::vector<const void*> objects;
    std::vector<int64_t> values;
    std::vector<double> reals;
    std::vector<uint8_t> bytes;
};

// The calls one object received, in order. Any thread may record; tests read
// a copy.
class Recorder {
public:
    void record(Call call);
    std::vector<Call> calls() const;
    // The method names only, in order.
    std::vector<std::string> callNames() const;
    // The calls of one method, in order.
    std::vector<Call> callsNamed(const std::string& name) const;
    size_t countNamed(const std::string& name) const;

private:
    mutable std::mutex mutex;
    std::vector<Call> log;
};

// Uses of the interfaces that Metal's own validation would refuse (an encoder
// opened while another is open, a call on an ended encoder, a draw without a
// pipeline state or with one made for other attachments, a scissor outside
// the pass, a buffer index past the argument table, a texture used in a way
// it was not made for, a commit with an open encoder, an autorelease without
// a pool, ...). Tests expect the list to stay empty.
void reportMisuse(const std::string& text);
std::vector<std::string> misuses();
void clearMisuses();

// Stand-in objects alive now (every NS::Object counts).
int64_t liveObjects();

} // namespace metal_standin
