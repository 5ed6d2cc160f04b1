// The register machine run directly: generated functions take (in, out)
// arrays of 64-bit words.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <type_traits>

#include "jit/assembler.h"

namespace {

using namespace jit;
using Function = void(const uint64_t* in, uint64_t* out);

// Emits a function whose body `emit` reads in[] through S0 and writes out[]
// through S1; a body may take the function's entry label too.
template <typename Emit>
std::pair<ExecutableCode, Function*> build(Emit emit, int local_slots = 0) {
    // Frame setup comes first: enter reserves local_slots frame slots, then the two host
    // arguments, in and out, are moved into S0 and S1. The bodies use S0 and S1 as their base
    // registers for in[] and out[].
    Assembler a;
    Label entry = a.new_label();
    a.bind(entry);
    a.enter(local_slots);
    a.move_arg(Reg::S0, 0);
    a.move_arg(Reg::S1, 1);
    // Bodies that accept a Label also get the entry label, which the tail-call test jumps back to.
    if constexpr (std::is_invocable_v<Emit, Assembler&, Label>) {
        emit(a, entry);
    } else {
        emit(a);
    }
    a.leave();
    // finish returns no code when assembly fails; EXPECT_TRUE only records that, since a fatal
    // assertion cannot return from this non-void function.
    std::optional<ExecutableCode> code = a.finish();
    EXPECT_TRUE(code.has_value());
    // The entry address points into the ExecutableCode returned alongside it, so each test keeps
    // that object alive for as long as it calls the function.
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
            // Every condition writes 1 to out[i] when it jumps to taken and 0 when it falls
            // through.
            a.cmp_jump(conds[i], Reg::R0, Reg::R1, taken);
            a.mov(Reg::R2, int64_t(0));
            a.jump(done);
            a.bind(taken);
            a.mov(Reg::R2, int64_t(1));
            a.bind(done);
            a.store(Width::B64, mem(Reg::S1, int32_t(8 * i)), Reg::R2);
        }
    });
    // (-1, 1) and (INT64_MIN, INT64_MAX) split the signed and unsigned conditions. Read as
    // unsigned, -1 is UINT64_MAX and INT64_MIN is 0x8000000000000000, so each pair is less when
    // signed and greater when unsigned.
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

// Host model of each operation: 64-bit shifts use the count's low 6 bits and 32-bit ones the low 5
// bits. A 32-bit result is sign-extended to 64 bits, e.g. 0x7FFFFFFF + 0x7FFFFFFF = 0xFFFFFFFE
// becomes 0xFFFFFFFFFFFFFFFE.
uint64_t reference(Alu op, bool bits64, uint64_t a, uint64_t b) {
    if (bits64) {
        switch (op) {
        case Alu::Add: return a + b;
        case Alu::Sub: return a - b;
        case Alu::And: return a & b;
        case Alu::Or: return a | b;
        case Alu::Xor: return a ^ b;
        case Alu::Shl: return a << (b & 63);
        case Alu::Shr: return a >> (b & 63);
        case Alu::Sar: return uint64_t(int64_t(a) >> (b & 63));
        }
    }
    uint32_t x = uint32_t(a), y = uint32_t(b), r = 0;
    switch (op) {
    case Alu::Add: r = x + y; break;
    case Alu::Sub: r = x - y; break;
    case Alu::And: r = x & y; break;
    case Alu::Or: r = x | y; break;
    case Alu::Xor: r = x ^ y; break;
    case Alu::Shl: r = x << (y & 31); break;
    case Alu::Shr: r = x >> (y & 31); break;
    case Alu::Sar: r = uint32_t(int32_t(x) >> (y & 31)); break;
    }
    return uint64_t(int64_t(int32_t(r)));
}

// Every operation in every arrangement of its registers (the output apart
// from, or equal to, either input) and with constants of every size.
TEST(JitAssembler, IntegerOperationsInEveryRegisterArrangement) {
    const Alu ops[] = {Alu::Add, Alu::Sub, Alu::And, Alu::Or, Alu::Xor, Alu::Shl, Alu::Shr, Alu::Sar};
    const Reg regs[] = {Reg::R0, Reg::R1, Reg::R2, Reg::R3, Reg::R4, Reg::R5, Reg::S2, Reg::S3, Reg::S4, Reg::S5};
    // The constants sit on both sides of the 16-bit and 32-bit signed and unsigned limits, plus
    // values only 64 bits can hold, so constants of each width pass through every operation.
    const int64_t constants[] = {0, 1, 5, 31, 33, -1, -0x8000, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF,
                                 int64_t(0x80000000), -0x80000000ll, 0x123456789ll, INT64_MIN};
    const uint64_t values[][2] = {{0x0123456789ABCDEFull, 0xFEDCBA9876543210ull}, {7, 3}, {0xFFFFFFFF80000000ull, 33},
                                  {0x7FFFFFFF, 0x7FFFFFFF}, {uint64_t(-5), uint64_t(-70)}};
    struct Case {
        Alu op;
        bool bits64;
        int arrangement; // 0 dst apart, 1 dst = a, 2 dst = b, 3 a = b, 4 constant, 5 constant into a,
                         // 6 constant with a zero-extended 32-bit result
        int64_t constant;
        Reg dst, a, b;
    };
    std::vector<Case> cases;
    // rotation moves to new registers for every case. a, b and the spare are 0, 3 and 7 places
    // apart in a list of 10, so they are always three different registers.
    size_t rotation = 0;
    for (Alu op : ops) {
        for (bool bits64 : {true, false}) {
            // Arrangement 6 exists only for the 32-bit form, giving 7 arrangements there and 6 for
            // 64 bits; only arrangements 4 and up loop over the constants.
            for (int arrangement = 0; arrangement < (bits64 ? 6 : 7); arrangement++) {
                for (int64_t constant : arrangement >= 4 ? std::vector<int64_t>(std::begin(constants), std::end(constants))
                                                         : std::vector<int64_t>{0}) {
                    Reg a = regs[rotation % std::size(regs)];
                    Reg b = regs[(rotation + 3) % std::size(regs)];
                    Reg other = regs[(rotation + 7) % std::size(regs)];
                    rotation++;
                    Reg dst = arrangement == 1 || arrangement == 5 ? a : arrangement == 2 ? b : other;
                    cases.push_back({op, bits64, arrangement, constant, dst, a, arrangement == 3 ? a : b});
                }
            }
        }
    }
    auto [code, function] = build([&](Assembler& a) {
        for (size_t i = 0; i < cases.size(); i++) {
            const Case& c = cases[i];
            a.load(Width::B64, false, c.a, mem(Reg::S0));
            // With a = b only in[0] is loaded, so both operands read pair[0]; the expected value
            // below picks the same.
            if (c.b != c.a) a.load(Width::B64, false, c.b, mem(Reg::S0, 8));
            if (c.arrangement == 6) {
                a.alu32_zero_extended(c.op, c.dst, c.a, c.constant);
            } else if (c.arrangement >= 4) {
                c.bits64 ? a.alu(c.op, c.dst, c.a, c.constant) : a.alu32(c.op, c.dst, c.a, c.constant);
            } else {
                c.bits64 ? a.alu(c.op, c.dst, c.a, c.b) : a.alu32(c.op, c.dst, c.a, c.b);
            }
            // Case i writes its own slot, out[i], so one run of the function checks every case.
            a.store(Width::B64, mem(Reg::S1, int32_t(8 * i)), c.dst);
        }
    });
    for (const auto& pair : values) {
        std::vector<uint64_t> out(cases.size());
        function(pair, out.data());
        for (size_t i = 0; i < cases.size(); i++) {
            const Case& c = cases[i];
            uint64_t b = c.arrangement >= 4 ? uint64_t(c.constant) : c.arrangement == 3 ? pair[0] : pair[1];
            uint64_t expected = reference(c.op, c.bits64, pair[0], b);
            // The zero-extending form keeps the low 32 bits and clears the top, so the
            // sign-extended reference is cut back to 32 bits.
            if (c.arrangement == 6) expected = uint32_t(expected);
            EXPECT_EQ(out[i], expected)
                << "case " << i << " op " << int(c.op) << (c.bits64 ? " 64" : " 32") << " arrangement "
                << c.arrangement << " constant " << c.constant << " a " << pair[0];
        }
    }
}

int64_t sum_of_two(int64_t a, int64_t b) { return a + b; }

TEST(JitAssembler, LocalSlotsSurviveCallsAndTheCompoundOperations) {
    auto [code, function] = build(
        [](Assembler& a) {
            a.load(Width::B64, false, Reg::R0, mem(Reg::S0));
            // in[0] and -3 go into frame slots 0 and 2 before the call and are read back after it;
            // only slots that survive the call give the expected results.
            a.store(Width::B64, frame_slot(0), Reg::R0);
            a.mov(Reg::R1, int64_t(-3));
            a.store(Width::B64, frame_slot(2), Reg::R1);
            // Calls need the stack aligned; the slots keep it so.
            a.call(reinterpret_cast<const void*>(&sum_of_two), {Arg::of(int64_t(40)), Arg::of(int64_t(2))},
                   Result::of(Reg::S2));
            a.load(Width::B64, false, Reg::R2, frame_slot(0));
            a.load(Width::B64, false, Reg::R3, frame_slot(2));
            // With in[0] = 0x10 and -3 (…FFFD, which already has bit 4 set), nor = ~(-3) = 2.
            a.nor(Reg::R2, Reg::R2, Reg::R3);
            a.store(Width::B64, mem(Reg::S1), Reg::R2);
            a.store(Width::B64, mem(Reg::S1, 8), Reg::S2);
            // add_scaled gives a + (b << shift). The 64-bit form gives 2 + (-3)·8 = -22; the
            // 32-bit form gives 42 + 2·4 = 50, sign-extended.
            a.add_scaled(true, Reg::S3, Reg::R2, Reg::R3, 3);
            a.add_scaled(false, Reg::S4, Reg::S2, Reg::R2, 2);
            a.store(Width::B64, mem(Reg::S1, 32), Reg::S3);
            a.store(Width::B64, mem(Reg::S1, 40), Reg::S4);
            // Constant bases: 0x8046DA80 sign-extended plus (-3)·4, and 0x7FFFFFF0 + 42 =
            // 0x8000001A in 32 bits, sign-extended to 0xFFFFFFFF8000001A.
            a.add_scaled(true, Reg::S3, int32_t(0x8046DA80u), Reg::R3, 2);
            a.add_scaled(false, Reg::S4, 0x7FFFFFF0, Reg::S2, 0);
            a.store(Width::B64, mem(Reg::S1, 48), Reg::S3);
            a.store(Width::B64, mem(Reg::S1, 56), Reg::S4);
            // A scaled index and a displacement: in[0] through base S0 - 16 + 8 * 2.
            a.mov(Reg::R5, int64_t(2));
            a.load(Width::B64, false, Reg::R4, mem(Reg::S0, Reg::R5, -16, 3));
            a.store(Width::B64, mem(Reg::S1, 64), Reg::R4);
            // -3 < -2 signed gives 1; unsigned, -3 is near UINT64_MAX and not below 0x100000000,
            // giving 0.
            a.set_if(Cond::LtS, Reg::R4, Reg::R3, int64_t(-2));
            a.set_if(Cond::LtU, Reg::R5, Reg::R3, int64_t(0x100000000ll));
            a.store(Width::B64, mem(Reg::S1, 16), Reg::R4);
            a.store(Width::B64, mem(Reg::S1, 24), Reg::R5);
        },
        3);
    uint64_t in[1] = {0x10};
    uint64_t out[9] = {};
    function(in, out);
    uint64_t nor = ~(0x10ull | uint64_t(-3));
    EXPECT_EQ(out[0], nor);
    EXPECT_EQ(out[1], 42u);
    EXPECT_EQ(out[2], 1u);
    EXPECT_EQ(out[3], 0u);
    EXPECT_EQ(out[4], nor + uint64_t(-3) * 8);
    EXPECT_EQ(out[5], uint64_t(int64_t(int32_t(uint32_t(42 + nor * 4)))));
    EXPECT_EQ(out[6], uint64_t(int64_t(int32_t(0x8046DA80u)) - 12));
    EXPECT_EQ(out[7], 0xFFFFFFFF8000001Aull);
    EXPECT_EQ(out[8], 0x10u);
}

uint64_t with_low_float(uint64_t upper, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // Replaces the low 32 bits with the float's bit pattern and keeps the upper half, the layout a
    // single has inside a float register here.
    return (upper & 0xFFFFFFFF00000000ull) | bits;
}

// A float register holds an 8-byte slot: operations on singles change only
// its low 32 bits, in every arrangement of their registers.
TEST(JitAssembler, SingleOperationsKeepTheUpperHalfOfTheirDestination) {
    // F2 starts as 6.0 under a marker upper half; a result written as a single must leave that
    // marker in place.
    const uint64_t slot = with_low_float(0xDEADBEEF00000000ull, 6.0f);
    const uint64_t other = with_low_float(0x1234567800000000ull, 1.5f);
    struct Case {
        const char* name;
        std::function<void(Assembler&)> emit; // leaves the result in F2
        float expected;
    };
    // Expected values come from the loaded inputs: F2 = 6, F3 = 1.5, F4 = 3, F5 = -2.25, F6 = 0.25
    // as a double, R2 = -7 and R3 = the bits of 3.0. For example, sub_into_b is 1.5 − 6 = −4.5 and
    // div_apart is 3 / 1.5 = 2.
    const Case cases[] = {
        {"add_into_a", [](Assembler& a) { a.falu(FAlu::Add, FloatType::F32, FReg::F2, FReg::F2, FReg::F3); }, 7.5f},
        {"sub_into_b", [](Assembler& a) { a.falu(FAlu::Sub, FloatType::F32, FReg::F2, FReg::F3, FReg::F2); }, -4.5f},
        {"mul_into_b", [](Assembler& a) { a.falu(FAlu::Mul, FloatType::F32, FReg::F2, FReg::F3, FReg::F2); }, 9.0f},
        {"div_apart", [](Assembler& a) { a.falu(FAlu::Div, FloatType::F32, FReg::F2, FReg::F4, FReg::F3); }, 2.0f},
        {"neg", [](Assembler& a) { a.fneg(FloatType::F32, FReg::F2, FReg::F3); }, -1.5f},
        {"abs", [](Assembler& a) { a.fabs(FloatType::F32, FReg::F2, FReg::F5); }, 2.25f},
        {"from_integer", [](Assembler& a) { a.int_to_float(FloatType::F32, FReg::F2, Reg::R2, false); }, -7.0f},
        {"from_double", [](Assembler& a) { a.fconvert(FloatType::F32, FReg::F2, FloatType::F64, FReg::F6); }, 0.25f},
        {"move", [](Assembler& a) { a.fmov(FloatType::F32, FReg::F2, FReg::F3); }, 1.5f},
        {"raw_word", [](Assembler& a) { a.move_to_float(false, FReg::F2, Reg::R3); }, 3.0f},
    };
    for (const Case& c : cases) {
        auto [code, function] = build([&](Assembler& a) {
            a.fload(FloatType::F64, FReg::F2, mem(Reg::S0));
            a.fload(FloatType::F64, FReg::F3, mem(Reg::S0, 8));
            a.fload(FloatType::F32, FReg::F4, mem(Reg::S0, 16));
            a.fload(FloatType::F32, FReg::F5, mem(Reg::S0, 24));
            a.fload(FloatType::F64, FReg::F6, mem(Reg::S0, 32));
            a.mov(Reg::R2, int64_t(-7));
            a.load(Width::B32, false, Reg::R3, mem(Reg::S0, 40));
            c.emit(a);
            a.fstore(FloatType::F64, mem(Reg::S1), FReg::F2);
            // Moving all 64 bits to R4 reads the same slot through an integer register, so out[1]
            // must match out[0] bit for bit.
            a.move_from_float(true, Reg::R4, FReg::F2);
            a.store(Width::B64, mem(Reg::S1, 8), Reg::R4);
        });
        uint64_t in[6] = {slot, other, with_low_float(0, 3.0f), with_low_float(0, -2.25f), 0, with_low_float(0, 3.0f)};
        double quarter = 0.25;
        // in[4] is a double, loaded whole into F6 for the conversion case.
        std::memcpy(&in[4], &quarter, 8);
        uint64_t out[2] = {};
        function(in, out);
        EXPECT_EQ(out[0], with_low_float(slot, c.expected)) << c.name;
        EXPECT_EQ(out[1], out[0]) << c.name;
    }
}

TEST(JitAssembler, FloatToIntegerSaturates) {
    auto [code, function] = build([](Assembler& a) {
        a.fload(FloatType::F64, FReg::F0, mem(Reg::S0));
        // Per the cases below, the false form saturates to 32-bit limits and the true form to
        // 64-bit ones; NaN gives 0 and fractions truncate toward zero.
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
        // out[0] is compared as a sign-extended 64-bit value, so INT32_MIN must come back with its
        // upper bits set.
        EXPECT_EQ(int64_t(out[0]), c.w) << c.value;
        EXPECT_EQ(int64_t(out[1]), c.l) << c.value;
    }
}

// Weights 1, 10 and 100 make argument order visible: (4, 2, 3) gives 324.
int64_t add_three(int64_t a, int64_t b, int64_t c) { return a + b * 10 + c * 100; }
int64_t first_target(int64_t a) { return a + 1; }
int64_t marked;
void mark_first(int64_t a) { marked = a + 1; }
void mark_second(int64_t a) { marked = a + 2; }

TEST(JitAssembler, CallsTablesAndCells) {
    // call_cell reads its target from this variable at run time.
    void* cell = reinterpret_cast<void*>(&mark_first);
    auto table = std::make_unique<uintptr_t[]>(2);
    std::vector<Label> targets;
    auto [code, function] = build([&](Assembler& a) {
        a.mov(Reg::R0, int64_t(4));
        a.call(reinterpret_cast<const void*>(&add_three), {Arg::of(Reg::R0), Arg::of(int64_t(2)), Arg::of(int64_t(3))},
               Result::of(Reg::R1));
        a.store(Width::B64, mem(Reg::S1), Reg::R1);
        a.mov(Reg::R2, int64_t(reinterpret_cast<uintptr_t>(&first_target)));
        // R2 holds first_target's address as a plain integer: 10 + 1 = 11.
        a.call_reg(Reg::R2, {Arg::of(int64_t(10))}, Result::of(Reg::R1));
        a.store(Width::B64, mem(Reg::S1, 8), Reg::R1);
        a.call_cell(&cell, {Arg::of(int64_t(20))});
        // A switch over in[0], a byte offset of 8 per entry.
        Label done = a.new_label();
        for (int i = 0; i < 2; i++) targets.push_back(a.new_label());
        a.load(Width::B64, false, Reg::R0, mem(Reg::S0));
        // R0 is a byte offset into the table, 8 per entry, so in[0] = 8 picks entry 1 (101) and 0
        // picks entry 0 (100).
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

uintptr_t frame_seen[2];
int frames_seen;
// Records its own frame address into a two-entry ring, so after the last round the ring holds the
// final two rounds' frames.
void see_frame(int64_t) { frame_seen[frames_seen++ % 2] = uintptr_t(__builtin_frame_address(0)); }

// A function that counts in[0] down by tail calls of itself: each round
// records where a host call's frame lies, so a round that kept its caller's
// frame shows as a deeper frame than the round before.
TEST(JitAssembler, TailCallsLeaveTheFrameBeforeTheCallee) {
    enum class Through { Label, Cell, Reg };
    for (Through through : {Through::Label, Through::Cell, Through::Reg}) {
        void* cell = nullptr;
        auto [code, function] = build([&](Assembler& a, Label entry) {
            Label done = a.new_label();
            a.call(reinterpret_cast<const void*>(&see_frame), {Arg::of(int64_t(0))});
            a.load(Width::B64, false, Reg::R0, mem(Reg::S0));
            // The count is kept in in[0] itself, so each round reads the value the round before
            // stored; at zero the function writes 77 and returns.
            a.cmp_jump(Cond::Eq, Reg::R0, int64_t(0), done);
            a.alu(Alu::Sub, Reg::R0, Reg::R0, int64_t(1));
            a.store(Width::B64, mem(Reg::S0), Reg::R0);
            // The callee's arguments come from the saved registers the frame restores.
            switch (through) {
            case Through::Label: a.tail_call_label(entry, {Arg::of(Reg::S0), Arg::of(Reg::S1)}); break;
            case Through::Cell: a.tail_call_cell(&cell, {Arg::of(Reg::S0), Arg::of(Reg::S1)}); break;
            case Through::Reg:
                // The Reg path loads the target from cell at run time, just as the Cell path does
                // through its address.
                a.mov(Reg::R2, int64_t(reinterpret_cast<uintptr_t>(&cell)));
                a.load(Width::B64, false, Reg::R2, mem(Reg::R2));
                a.tail_call_reg(Reg::R2, {Arg::of(Reg::S0), Arg::of(Reg::S1)});
                break;
            }
            a.bind(done);
            a.mov(Reg::R1, int64_t(77));
            a.store(Width::B64, mem(Reg::S1), Reg::R1);
        });
        // cell can only point at the function once its address is known, after build; both the
        // Cell and Reg cases then call back into it.
        cell = reinterpret_cast<void*>(function);
        uint64_t in[1] = {5};
        uint64_t out[1] = {};
        frames_seen = 0;
        function(in, out);
        EXPECT_EQ(out[0], 77u) << int(through);
        // in[0] = 5 gives rounds at 5, 4, 3, 2, 1 and 0, so six host calls. The fifth and sixth
        // calls land in ring slots 0 and 1, and equal addresses there mean no frame grew.
        EXPECT_EQ(frames_seen, 6) << int(through);
        EXPECT_EQ(frame_seen[0], frame_seen[1]) << int(through);
    }
}

// constinit keeps the thread_local constant-initialized to 0; each thread starts with its own copy
// at 0.
constinit thread_local uintptr_t stack_floor = 0;

// out[0] = 2 below this thread's floor, 1 above it.
TEST(JitAssembler, StackCheckReadsTheRunningThreadsVariable) {
    auto [code, function] = build([](Assembler& a) {
        Label below = a.new_label();
        Label done = a.new_label();
        a.mov(Reg::R0, int64_t(1));
        a.jump_if_stack_below(&stack_floor, below);
        a.jump(done);
        a.bind(below);
        a.mov(Reg::R0, int64_t(2));
        a.bind(done);
        a.store(Width::B64, mem(Reg::S1), Reg::R0);
    });
    uint64_t out[1] = {};
    function(nullptr, out);
    // With a floor of 0 no stack address is below it, so the code falls through and writes 1.
    EXPECT_EQ(out[0], 1u);
    std::thread([&, function = function] {
        // Only this thread's copy is set; with a floor of UINTPTR_MAX every stack address is below
        // it, giving 2.
        stack_floor = UINTPTR_MAX;
        function(nullptr, out);
    }).join();
    EXPECT_EQ(out[0], 2u);
    // The other thread's floor is its own.
    function(nullptr, out);
    EXPECT_EQ(out[0], 1u);
}

} // namespace
