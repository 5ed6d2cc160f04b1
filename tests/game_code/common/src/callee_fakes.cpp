/*
 * Records calls made to faked callees and can run a test-supplied body for each one. `record`
 * reads the first `words` argument words with the O32 argument reader and appends a FakeCall. It
 * then runs any body registered under the same name. One process-wide instance from
 * `callee_fakes()` holds the log, which `reset` clears along with the bodies. `calls_of` and
 * `texts` filter that log by name.
 */
#include "game_test/callee_fakes.h"

#include <cstdio>

#include "morvex_abi/o32.h"

namespace quellmar::test {

std::string FakeCall::text() const {
    std::string out = name + "(";
    for (size_t i = 0; i < args.size(); i++) {
        char word[12];
        // Each argument is written in hex without leading zeros, with a comma before every
        // argument after the first, so name f with arguments 1 and 0x2A gives "f(1,2A)". The
        // 12-byte buffer holds a comma, eight hex digits and the terminator.
        std::snprintf(word, sizeof(word), "%s%X", i == 0 ? "" : ",", args[i]);
        out += word;
    }
    return out + ")";
}

CalleeFakes& callee_fakes() {
    static CalleeFakes fakes;
    return fakes;
}

void CalleeFakes::reset() {
    calls_.clear();
    bodies_.clear();
}

void CalleeFakes::record(const char* name, uint8_t* rdram, morvex_context* ctx, uint32_t words) {
    FakeCall call{name, {}};
    for (uint32_t i = 0; i < words; i++) {
        call.args.push_back(morvex::arg_u32(rdram, ctx, i));
    }
    calls_.push_back(std::move(call));
    // The call is logged before its body runs, so a fake that the body reaches is logged after
    // this one.
    const auto body = bodies_.find(name);
    if (body != bodies_.end()) {
        body->second(rdram, ctx);
    }
}

std::vector<FakeCall> CalleeFakes::calls_of(const std::string& name) const {
    std::vector<FakeCall> found;
    for (const FakeCall& call : calls_) {
        if (call.name == name) found.push_back(call);
    }
    return found;
}

std::vector<std::string> CalleeFakes::texts(const std::string& name) const {
    std::vector<std::string> out;
    for (const FakeCall& call : calls_) {
        // An empty name selects every logged call.
        if (name.empty() || call.name == name) out.push_back(call.text());
    }
    return out;
}

} // namespace quellmar::test
