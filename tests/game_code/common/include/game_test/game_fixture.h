#pragma once
// The base of game-code test fixtures: synthetic RDRAM, a register record with
// a guest stack, calls by the o32 rules and typed access to record fields.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>

#include "game_common/memory.h"
#include "game_test/guest_calls.h"
#include "morvex_test/guest_memory.h"

namespace quellmar::test {

class GameFixture : public testing::Test {
protected:
    uint8_t* rdram() { return memory.base(); }
    uint32_t call(morvex_func_t* function, std::initializer_list<uint32_t> words = {}) {
        return call_guest(rdram(), ctx.get(), function, words);
    }
    uint32_t word(uint32_t address) const { return memory.u32(address); }
    template <typename T>
    T field(uint32_t record, Field<T> f) {
        return read(rdram(), record, f);
    }
    template <typename T>
    void set(uint32_t record, Field<T> f, std::type_identity_t<T> value) {
        write(rdram(), record, f, value);
    }

    morvex::test::Rdram memory;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();
};

} // namespace quellmar::test
