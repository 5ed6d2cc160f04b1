// The register machine run directly: generated functions take (in, out)
// arrays of 64-bit words.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "jit/assembler.h"

namespace {

using namespace jit;
using Function = void(const uint64_t* in, uint64_t* out);

// Emits a function whose body `emit` reads in[] through S0 and writes out[]
// through S1.
template <typename Emit>
std::pair<ExecutableCode, Function*> build(Emit emit) {
    Assembler a;
    Label entry = a.new_label();
    a.bind(entry);
    a.enter();
    a.move_arg(Reg::S0, 0);
    a.move_arg(Reg::S1, 1);
    emit(a);
    a.leave();
    std::optional<ExecutableCode> code = a.finish();
    EXPECT_TRUE(code.has_value());
    auto* function = reinterpret_cast<Function*>(Assembler::label_address(*code, entry));
    return {std::move(*code), function};
}

TEST(JitAssembler, CompareAndJumpSignedAndUnsigned) {
    const Cond conds[] = {Cond::Eq,  Cond::Ne,  Cond::LtS, Cond::LeS, Cond::GtS,
                          Cond::GeS, Cond::LtU, Cond::LeU, Cond::GtU, Cond::GeU};
    auto [code, function] = build([&](Assembler& a) {
        a.load(Width::B64, false, Reg::R0, mem(Reg::S0));
        a.load(Width::B64, false, Reg::R1, mem(Reg::S0, 8));
        for (size_t i = 0; i < std::size(conds); i++) {
            // A label bound after the jump that targets it.
            Label taken = a.new_label();
            Label done = a.new_label();
            a.cmp_jump(conds[i], Reg::R0, Reg::R1, taken);
            a.mov(Reg::R2, int64_t(0));
            a.jump(done);
            a.bind(taken);
            a.mov(Reg::R2, int64_t(1));
            a.bind(done);
            a.store(Width::B64, mem(Reg::S1, int32_t(8 * i)), Reg::R2);
        }
    });
    const std::pair<int64_t, int64_t> pairs[] = {{-1, 1}, {1, -1}, {5, 5}, {INT64_MIN, INT64_MAX}};
    for (auto [x, y] : pairs) {
        uint64_t in[2] = {uint64_t(x), uint64_t(y)};
        uint64_t out[10] = {};
        function(in, out);
        uint64_t ux = uint64_t(x), uy = uint64_t(y);
        const bool expected[] = {x == y, x != y, x<y, x <= y, x> y, x >= y, ux<uy, ux <= uy, ux> uy, ux >= uy};
        for (size_t i = 0; i < 10; i++) {
            EXPECT_EQ(out[i], uint64_t(expected[i])) << x << " " << y << " cond " << i;
        }
    }
}

TEST(JitAssembler, FloatToIntegerSaturates) {
    auto [code, function] = build([](Assembler& a) {
        a.fload(FloatType::F64, FReg::F0, mem(Reg::S0));
        a.float_to_int_trunc(Reg::R0, FloatType::F64, FReg::F0, false);
        a.store(Width::B64, mem(Reg::S1), Reg::R0);
        a.float_to_int_trunc(Reg::R0, FloatType::F64, FReg::F0, true);
        a.store(Width::B64, mem(Reg::S1, 8), Reg::R0);
    });
    const struct {
        double value;
        int32_t w;
        int64_t l;
    } cases[] = {
        {std::nan(""), 0, 0},
        {2.9, 2, 2},
        {-2.9, -2, -2},
        {3e9, INT32_MAX, 3000000000},
        {-3e9, INT32_MIN, -3000000000},
        {1e30, INT32_MAX, INT64_MAX},
        {-1e30, INT32_MIN, INT64_MIN},
        {-0.0, 0, 0},
    };
    for (const auto& c : cases) {
        uint64_t in[1];
        std::memcpy(in, &c.value, 8);
        uint64_t out[2] = {};
        function(in, out);
        EXPECT_EQ(int64_t(out[0]), c.w) << c.value;
        EXPECT_EQ(int64_t(out[1]), c.l) << c.value;
    }
}

int64_t add_three(int64_t a, int64_t b, int64_t c) { return a + b * 10 + c * 100; }
int64_t first_target(int64_t a) { return a + 1; }
int64_t marked;
void mark_first(int64_t a) { marked = a + 1; }
void mark_second(int64_t a) { marked = a + 2; }

TEST(JitAssembler, CallsTablesAndCells) {
    void* cell = reinterpret_cast<void*>(&mark_first);
    auto table = std::make_unique<uintptr_t[]>(2);
    std::vector<Label> targets;
    auto [code, function] = build([&](Assembler& a) {
        a.mov(Reg::R0, int64_t(4));
        a.call(reinterpret_cast<const void*>(&add_three), {Arg::of(Reg::R0), Arg::of(int64_t(2)), Arg::of(int64_t(3))},
               Result::of(Reg::R1));
        a.store(Width::B64, mem(Reg::S1), Reg::R1);
        a.mov(Reg::R2, int64_t(reinterpret_cast<uintptr_t>(&first_target)));
        a.call_reg(Reg::R2, {Arg::of(int64_t(10))}, Result::of(Reg::R1));
        a.store(Width::B64, mem(Reg::S1, 8), Reg::R1);
        a.call_cell(&cell, {Arg::of(int64_t(20))});
        // A switch over in[0], a byte offset of 8 per entry.
        Label done = a.new_label();
        for (int i = 0; i < 2; i++) targets.push_back(a.new_label());
        a.load(Width::B64, false, Reg::R0, mem(Reg::S0));
        a.jump_through_table(table.get(), Reg::R0);
        for (int i = 0; i < 2; i++) {
            a.bind(targets[i]);
            a.mov(Reg::R3, int64_t(100 + i));
            a.jump(done);
        }
        a.bind(done);
        a.store(Width::B64, mem(Reg::S1, 16), Reg::R3);
    });
    // The table is filled after generation.
    for (int i = 0; i < 2; i++) table[i] = reinterpret_cast<uintptr_t>(Assembler::label_address(code, targets[i]));
    uint64_t in[1] = {8};
    uint64_t out[3] = {};
    function(in, out);
    EXPECT_EQ(out[0], 4u + 20 + 300);
    EXPECT_EQ(out[1], 11u);
    EXPECT_EQ(out[2], 101u);
    EXPECT_EQ(marked, 21);
    in[0] = 0;
    cell = reinterpret_cast<void*>(&mark_second); // retargeted without touching the code
    function(in, out);
    EXPECT_EQ(out[2], 100u);
    EXPECT_EQ(marked, 22);
}

} // namespace
