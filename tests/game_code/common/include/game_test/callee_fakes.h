#pragma once
// Recording stand-ins for the functions a unit under test calls in other units
// (or in its own code that a test replaces): each call is kept with its
// argument words, and a test can give a stand-in a body that runs after the
// record is taken (to return a value or act on RDRAM).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "morvex_abi/context.h"

namespace quellmar::test {

using FakeBody = std::function<void(uint8_t* rdram, morvex_context* ctx)>;

struct FakeCall {
    std::string name;
    std::vector<uint32_t> args;
    // "name(A,B)" with the words in upper-case hex.
    std::string text() const;
};

class CalleeFakes {
public:
    // Forgets the calls and the bodies.
    void reset();
    void clear_calls() { calls_.clear(); }
    void on(const std::string& name, FakeBody body) { bodies_[name] = std::move(body); }
    void record(const char* name, uint8_t* rdram, morvex_context* ctx, uint32_t words);

    const std::vector<FakeCall>& calls() const { return calls_; }
    std::vector<FakeCall> calls_of(const std::string& name) const;
    // The calls as text, in order; with a name, only that function's.
    std::vector<std::string> texts(const std::string& name = {}) const;

private:
    std::vector<FakeCall> calls_;
    std::map<std::string, FakeBody> bodies_;
};

CalleeFakes& callee_fakes();

} // namespace quellmar::test

// A recording stand-in for `name`, whose first `words` argument words are kept.
#define QUELLMAR_RECORDING_FAKE(name, words)                                                                           \
    extern "C" void name(uint8_t* rdram, morvex_context* ctx) {                                                        \
        quellmar::test::callee_fakes().record(#name, rdram, ctx, words);                                               \
    }
