// The register machine on x86-64 (System V calling convention).
//
// R0..R5 = r8..r11, rsi, rdi and F0, F1 = xmm8, xmm9 are caller-saved; S0..S5 =
// rbx, rbp, r12..r15 are callee-saved; the local slots lie at rsp. rax, rcx, rdx
// and xmm0..xmm2 are the implementation's own temporaries (shift counts,
// division, call arguments), so no operation has to care which abstract
// registers its operands use.

#include <asmjit/x86.h>

#include <cstring>

#include "jit/assembler.h"

namespace jit {
namespace {

namespace x86 = asmjit::x86;

// Frame is rsp because the local slots start at the stack pointer once enter() has run. The final
// return is reached only for a value outside the enumeration.
x86::Gp gp(Reg reg) {
    switch (reg) {
    case Reg::R0: return x86::r8;
    case Reg::R1: return x86::r9;
    case Reg::R2: return x86::r10;
    case Reg::R3: return x86::r11;
    case Reg::R4: return x86::rsi;
    case Reg::R5: return x86::rdi;
    case Reg::S0: return x86::rbx;
    case Reg::S1: return x86::rbp;
    case Reg::S2: return x86::r12;
    case Reg::S3: return x86::r13;
    case Reg::S4: return x86::r14;
    case Reg::S5: return x86::r15;
    case Reg::Frame: return x86::rsp;
    }
    return x86::r8;
}

// enter() pushes these in this order and free_frame() pops them in reverse. They are the System V
// callee-saved registers, which is why S0..S5 survive host calls.
const x86::Gp saved_registers[] = {x86::rbx, x86::rbp, x86::r12, x86::r13, x86::r14, x86::r15};

bool is_shift(Alu op) { return op == Alu::Shl || op == Alu::Shr || op == Alu::Sar; }
bool is_commutative(Alu op) { return op == Alu::Add || op == Alu::And || op == Alu::Or || op == Alu::Xor; }

// Each Alu value has one two-operand x86 form, so callers emit this id with a.emit and choose the
// operands themselves.
x86::Inst::Id instruction(Alu op) {
    switch (op) {
    case Alu::Add: return x86::Inst::kIdAdd;
    case Alu::Sub: return x86::Inst::kIdSub;
    case Alu::And: return x86::Inst::kIdAnd;
    case Alu::Or: return x86::Inst::kIdOr;
    case Alu::Xor: return x86::Inst::kIdXor;
    case Alu::Shl: return x86::Inst::kIdShl;
    case Alu::Shr: return x86::Inst::kIdShr;
    case Alu::Sar: return x86::Inst::kIdSar;
    }
    return x86::Inst::kIdNone;
}

// F0..F7 become xmm8..xmm15, which leaves xmm0 and xmm1 free to carry float arguments and results
// and to serve as temporaries.
x86::Xmm xmm(FReg reg) {
    static const x86::Xmm registers[] = {x86::xmm8,  x86::xmm9,  x86::xmm10, x86::xmm11,
                                         x86::xmm12, x86::xmm13, x86::xmm14, x86::xmm15};
    return registers[size_t(reg)];
}

// The size sets the width of the access and so decides the load or store encoding; the shift
// becomes the scale 1, 2, 4 or 8.
x86::Mem memory(const Mem& address, uint32_t size) {
    if (address.index) {
        return x86::ptr(gp(address.base), gp(*address.index), address.shift, address.disp, size);
    }
    return x86::ptr(gp(address.base), address.disp, size);
}

// x86 immediates and displacements are 32 bits, sign-extended to 64; a value outside this range
// has to go through rax.
bool fits_int32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// Records that something could not be encoded; the batch then fails as a whole.
class FailureFlag : public asmjit::ErrorHandler {
public:
    // asmjit reports each failed emit here. The flag makes ok() false and finish() return nothing,
    // so callers check once at the end.
    void handleError(asmjit::Error, const char*, asmjit::BaseEmitter*) override { failed = true; }
    bool failed = false;
};

} // namespace

// The members are declared in an order that creates the code holder and the error handler before
// the emitter attaches to them, and destroys them after it.
struct Assembler::State {
    asmjit::CodeHolder code;
    FailureFlag failure;
    x86::Assembler a;
    std::vector<Label> labels;
    // The number of bytes enter() subtracted from rsp, which every free_frame() reads back; 8 is
    // what enter(0) produces.
    int32_t frame_bytes = 8;

    State() {
        code.init(asmjit::Environment::host());
        code.setErrorHandler(&failure);
        code.attach(&a);
    }

    // Abstract labels carry asmjit label ids directly, so no lookup table is needed.
    asmjit::Label label(Label l) { return asmjit::Label(l.id); }

    // Fills rdi, rsi, rdx, rcx and xmm0, xmm1 in argument order, counting integer and float
    // arguments separately as System V does. For example, {of(R0), f64(F2), of(7)} gives rdi = r8,
    // xmm0 = F2 and rsi = 7. Arguments past four integers or two floats are still counted, so the
    // check after the loop flags them. rax is never touched, so callers may load a call target
    // into it before or after this.
    void load_args(std::initializer_list<Arg> args) {
        static const x86::Gp int_args[] = {x86::rdi, x86::rsi, x86::rdx, x86::rcx};
        static const x86::Xmm float_args[] = {x86::xmm0, x86::xmm1};
        size_t ints = 0;
        size_t floats = 0;
        for (const Arg& arg : args) {
            switch (arg.kind) {
            case Arg::Kind::Int:
                // rsi and rdi are argument registers themselves.
                if (arg.reg == Reg::R4 || arg.reg == Reg::R5) failure.failed = true;
                if (ints < 4) a.mov(int_args[ints], gp(arg.reg));
                ints++;
                break;
            case Arg::Kind::Imm:
                if (ints < 4) a.mov(int_args[ints], asmjit::Imm(arg.imm));
                ints++;
                break;
            case Arg::Kind::Float32:
                if (floats < 2) a.movss(float_args[floats], xmm(arg.freg));
                floats++;
                break;
            case Arg::Kind::Float64:
                if (floats < 2) a.movsd(float_args[floats], xmm(arg.freg));
                floats++;
                break;
            }
        }
        if (ints > 4 || floats > 2) {
            failure.failed = true;
        }
    }

    // System V returns integers in rax and floats in xmm0. The register-to-register movss/movsd
    // forms keep the rest of the destination.
    void store_result(Result result) {
        switch (result.kind) {
        case Result::Kind::None: break;
        case Result::Kind::Int: a.mov(gp(result.reg), x86::rax); break;
        case Result::Kind::Float32: a.movss(xmm(result.freg), x86::xmm0); break;
        case Result::Kind::Float64: a.movsd(xmm(result.freg), x86::xmm0); break;
        }
    }

    // dst = imm, in the shortest form.
    void load_constant(const x86::Gp& dst, int64_t imm) {
        // A 32-bit xor clears all 64 bits. A positive value up to UINT32_MAX uses the shorter
        // 32-bit move, so 0xFFFFFFFF takes that form while -1 needs the full 64-bit move.
        if (imm == 0) {
            a.xor_(dst.r32(), dst.r32());
        } else if (imm > 0 && imm <= int64_t(UINT32_MAX)) {
            a.mov(dst.r32(), asmjit::Imm(imm)); // zero-extends
        } else {
            a.mov(dst.r64(), asmjit::Imm(imm));
        }
    }

    // dst = a (op) b with b a register, on registers of one width; dst may be
    // a or b.
    void op_registers(Alu op, const x86::Gp& dst, const x86::Gp& a_reg, const x86::Gp& b_reg) {
        // x86 shifts take their count only in cl, so b is copied to ecx before dst, which may be
        // b, is overwritten. The hardware masks the count to 5 or 6 bits.
        if (is_shift(op)) {
            a.mov(x86::ecx, b_reg.r32());
            if (dst.id() != a_reg.id()) a.mov(dst, a_reg);
            a.emit(instruction(op), dst, x86::cl);
        } else if (dst.id() == a_reg.id()) {
            a.emit(instruction(op), dst, b_reg);
        } else if (dst.id() == b_reg.id()) {
            if (is_commutative(op)) {
                a.emit(instruction(op), dst, a_reg);
            } else {
                // Writing a into dst first would destroy b, so for example Sub with dst == b is
                // computed in rax (eax at 32 bits) and copied back.
                x86::Gp acc = dst.isGpd() ? x86::Gp(x86::eax) : x86::Gp(x86::rax);
                a.mov(acc, a_reg);
                a.emit(instruction(op), acc, b_reg);
                a.mov(dst, acc);
            }
        } else {
            a.mov(dst, a_reg);
            a.emit(instruction(op), dst, b_reg);
        }
    }

    // dst = a (op) imm on registers of one width; dst may be a.
    void op_constant(Alu op, const x86::Gp& dst, const x86::Gp& a_reg, int64_t imm) {
        bool bits64 = dst.isGpq();
        if (is_shift(op)) {
            // The amount is masked as the hardware would mask it: 70 on 64 bits shifts by 6, and
            // an amount of 0 leaves only the copy.
            int amount = int(imm & (bits64 ? 63 : 31));
            if (dst.id() != a_reg.id()) a.mov(dst, a_reg);
            if (amount != 0) a.emit(instruction(op), dst, asmjit::Imm(amount));
            return;
        }
        // On 32 bits only the low half of the constant matters. On 64 bits a constant such as
        // 0x80000000 cannot be a sign-extended immediate, so it is loaded into rax instead.
        if (!bits64) imm = int32_t(imm);
        if (!fits_int32(imm)) {
            load_constant(x86::rax, imm);
            op_registers(op, dst, a_reg, x86::rax);
            return;
        }
        // lea adds without dst having to be a first, which saves the copy. For a 32-bit dst only
        // the low 32 bits of the 64-bit address sum are kept.
        if (op == Alu::Add && dst.id() != a_reg.id()) {
            a.lea(dst, x86::ptr(a_reg.r64(), int32_t(imm)));
            return;
        }
        if (dst.id() != a_reg.id()) a.mov(dst, a_reg);
        a.emit(instruction(op), dst, asmjit::Imm(imm));
    }

    // dst = the address sum, on 64 bits or its low 32 bits sign-extended.
    void lea_sum(bool bits64, const x86::Gp& dst, const x86::Mem& sum);

    // What enter() made undone, up to the return address.
    void free_frame() {
        a.add(x86::rsp, frame_bytes);
        // The pops run in the reverse order of enter()'s pushes, so each register gets back its
        // own saved value.
        for (auto reg = std::rbegin(saved_registers); reg != std::rend(saved_registers); ++reg) {
            a.pop(*reg);
        }
    }

    // Signed conditions map to the less/greater jumps and unsigned ones to below/above, all
    // reading the flags of the cmp emitted just before.
    void jump_if(Cond cond, asmjit::Label target) {
        switch (cond) {
        case Cond::Eq: a.je(target); break;
        case Cond::Ne: a.jne(target); break;
        case Cond::LtS: a.jl(target); break;
        case Cond::LeS: a.jle(target); break;
        case Cond::GtS: a.jg(target); break;
        case Cond::GeS: a.jge(target); break;
        case Cond::LtU: a.jb(target); break;
        case Cond::LeU: a.jbe(target); break;
        case Cond::GtU: a.ja(target); break;
        case Cond::GeU: a.jae(target); break;
        }
    }

    // The same mapping as jump_if, but as setcc into al, which set_if then zero-extends into a 0
    // or 1 result.
    void set_al(Cond cond) {
        switch (cond) {
        case Cond::Eq: a.sete(x86::al); break;
        case Cond::Ne: a.setne(x86::al); break;
        case Cond::LtS: a.setl(x86::al); break;
        case Cond::LeS: a.setle(x86::al); break;
        case Cond::GtS: a.setg(x86::al); break;
        case Cond::GeS: a.setge(x86::al); break;
        case Cond::LtU: a.setb(x86::al); break;
        case Cond::LeU: a.setbe(x86::al); break;
        case Cond::GtU: a.seta(x86::al); break;
        case Cond::GeU: a.setae(x86::al); break;
        }
    }
};

Assembler::Assembler() : state_(std::make_unique<State>()) {}
Assembler::~Assembler() = default;

bool Assembler::ok() const { return !state_->failure.failed; }

Label Assembler::new_label() { return Label{state_->a.newLabel().id()}; }

void Assembler::bind(Label label) { state_->a.bind(state_->label(label)); }

void Assembler::enter(int local_slots) {
    auto& a = state_->a;
    for (const x86::Gp& reg : saved_registers) {
        a.push(reg);
    }
    // The return address and six saved registers leave the stack 8 bytes off
    // the 16-byte alignment calls need; the slots make up for it.
    state_->frame_bytes = 8 * local_slots;
    // For example, 2 slots give 16, which is padded to 24; 3 slots give 24 as is; 0 slots give 8.
    // In every case rsp ends on a multiple of 16.
    if (state_->frame_bytes % 16 != 8) {
        state_->frame_bytes += 8;
    }
    a.sub(x86::rsp, state_->frame_bytes);
}

// The arguments arrive in rdi and rsi, which are also R5 and R4, so writing either register loses
// its argument just as a call does. Any index other than 0 reads rsi.
void Assembler::move_arg(Reg dst, int index) { state_->a.mov(gp(dst), index == 0 ? x86::rdi : x86::rsi); }

void Assembler::leave() {
    state_->free_frame();
    state_->a.ret();
}

void Assembler::mov(Reg dst, Reg src) {
    if (dst != src) state_->a.mov(gp(dst), gp(src));
}

void Assembler::mov(Reg dst, int64_t imm) { state_->load_constant(gp(dst), imm); }

void Assembler::alu(Alu op, Reg dst, Reg a, Reg b) { state_->op_registers(op, gp(dst), gp(a), gp(b)); }

void Assembler::alu(Alu op, Reg dst, Reg a, int64_t imm) { state_->op_constant(op, gp(dst), gp(a), imm); }

void Assembler::alu32(Alu op, Reg dst, Reg a, Reg b) {
    auto& as = state_->a;
    if (op == Alu::Add) {
        // One instruction for the 32-bit sum, whatever the registers.
        as.lea(x86::eax, x86::ptr(gp(a), gp(b)));
    } else {
        // Other operations run in eax, so dst is written only by the final sign extension and may
        // be any register, a or b included.
        state_->op_registers(op, x86::eax, gp(a).r32(), gp(b).r32());
    }
    as.movsxd(gp(dst), x86::eax);
}

void Assembler::alu32(Alu op, Reg dst, Reg a, int64_t imm) {
    auto& as = state_->a;
    // Subtraction becomes adding the negated low 32 bits so that lea can be used: imm 5 becomes
    // -5. INT32_MIN negates to itself, which is still correct modulo 2^32.
    if (op == Alu::Sub) {
        op = Alu::Add;
        imm = -int64_t(int32_t(imm));
    }
    // Add, Or and Xor with 0 leave a unchanged, so only the sign extension is emitted. And with 0,
    // and every shift, take the general path.
    if (int32_t(imm) == 0 && !is_shift(op) && op != Alu::And) {
        as.movsxd(gp(dst), gp(a).r32());
        return;
    }
    if (op == Alu::Add) {
        as.lea(x86::eax, x86::ptr(gp(a), int32_t(imm)));
    } else {
        state_->op_constant(op, x86::eax, gp(a).r32(), imm);
    }
    as.movsxd(gp(dst), x86::eax);
}

void Assembler::alu32_zero_extended(Alu op, Reg dst, Reg a, int64_t imm) {
    // Writing a 32-bit register clears the upper half.
    state_->op_constant(op, gp(dst).r32(), gp(a).r32(), imm);
}

void Assembler::add_scaled(bool bits64, Reg dst, Reg a, Reg b, int shift) {
    state_->lea_sum(bits64, gp(dst), x86::ptr(gp(a), gp(b), uint32_t(shift)));
}

void Assembler::add_scaled(bool bits64, Reg dst, int32_t a, Reg b, int shift) {
    // b scaled by 1 is a base register; scaled by more, an index without one.
    state_->lea_sum(bits64, gp(dst),
                    shift == 0 ? x86::ptr(gp(b), a) : x86::ptr(uint64_t(int64_t(a)), gp(b), uint32_t(shift)));
}

// The 32-bit form computes in eax and sign-extends. For example, a = 0x7FFFFFFF, b = 1, shift 0
// gives 0x80000000 in eax and -2147483648 in dst.
void Assembler::State::lea_sum(bool bits64, const x86::Gp& dst, const x86::Mem& sum) {
    if (bits64) {
        a.lea(dst, sum);
    } else {
        a.lea(x86::eax, sum);
        a.movsxd(dst, x86::eax);
    }
}

void Assembler::nor(Reg dst, Reg a, Reg b) {
    // op_registers handles dst aliasing a or b, so the NOT can act on dst in place afterwards.
    state_->op_registers(Alu::Or, gp(dst), gp(a), gp(b));
    state_->a.not_(gp(dst));
}

void Assembler::shift_constant(Alu op, bool bits64, Reg dst, int64_t value, Reg amount) {
    auto& a = state_->a;
    // The value goes in rax and the amount in rcx, so dst, value and amount may be any registers.
    // The hardware takes the count from cl masked to 5 or 6 bits, and a 32-bit result is
    // sign-extended.
    a.mov(x86::rcx, gp(amount));
    a.mov(x86::rax, asmjit::Imm(value));
    x86::Gp acc = bits64 ? x86::Gp(x86::rax) : x86::Gp(x86::eax);
    a.emit(instruction(op), acc, x86::cl);
    bits64 ? a.mov(gp(dst), x86::rax) : a.movsxd(gp(dst), x86::eax);
}

void Assembler::sext32(Reg dst, Reg src) { state_->a.movsxd(gp(dst), gp(src).r32()); }

void Assembler::zext32(Reg dst, Reg src) { state_->a.mov(gp(dst).r32(), gp(src).r32()); }

void Assembler::rotate_right(Reg dst, Reg src, int amount) {
    // The copy happens only when dst differs from src; the rotate amount is taken modulo 64.
    mov(dst, src);
    state_->a.ror(gp(dst), amount & 63);
}

// Zero-extending loads write the 32-bit register, which clears the upper half; B64 ignores
// sign_extend.
void Assembler::load(Width width, bool sign_extend, Reg dst, const Mem& address) {
    auto& a = state_->a;
    x86::Gp d = gp(dst);
    switch (width) {
    case Width::B8: sign_extend ? a.movsx(d, memory(address, 1)) : a.movzx(d.r32(), memory(address, 1)); break;
    case Width::B16: sign_extend ? a.movsx(d, memory(address, 2)) : a.movzx(d.r32(), memory(address, 2)); break;
    case Width::B32: sign_extend ? a.movsxd(d, memory(address, 4)) : a.mov(d.r32(), memory(address, 4)); break;
    case Width::B64: a.mov(d, memory(address, 8)); break;
    }
}

void Assembler::store(Width width, const Mem& address, Reg src) {
    auto& a = state_->a;
    x86::Gp s = gp(src);
    switch (width) {
    case Width::B8: a.mov(memory(address, 1), s.r8()); break;
    case Width::B16: a.mov(memory(address, 2), s.r16()); break;
    case Width::B32: a.mov(memory(address, 4), s.r32()); break;
    case Width::B64: a.mov(memory(address, 8), s); break;
    }
}

// The one-operand multiply reads rax and writes rdx:rax, so both inputs are staged in rax and rcx
// first. hi is written last, so it wins when lo and hi name the same register.
void Assembler::mul_wide(bool is_signed, Reg lo, Reg hi, Reg a_reg, Reg b_reg) {
    auto& a = state_->a;
    a.mov(x86::rax, gp(a_reg));
    a.mov(x86::rcx, gp(b_reg));
    is_signed ? a.imul(x86::rdx, x86::rax, x86::rcx) : a.mul(x86::rdx, x86::rax, x86::rcx);
    a.mov(gp(lo), x86::rax);
    a.mov(gp(hi), x86::rdx);
}

// Division divides rdx:rax (edx:eax) by rcx, so the upper half of the dividend is filled first:
// with sign copies by cqo/cdq when signed, with zeros when unsigned. Both 32-bit results are
// sign-extended, unsigned ones included, so an unsigned quotient of 0x80000000 reads as negative.
void Assembler::div(bool is_signed, bool bits64, Reg quotient, Reg remainder, Reg a_reg, Reg b_reg) {
    auto& a = state_->a;
    a.mov(x86::rax, gp(a_reg));
    a.mov(x86::rcx, gp(b_reg));
    if (bits64) {
        if (is_signed) {
            a.cqo(x86::rdx, x86::rax);
            a.idiv(x86::rdx, x86::rax, x86::rcx);
        } else {
            a.xor_(x86::edx, x86::edx);
            a.div(x86::rdx, x86::rax, x86::rcx);
        }
        a.mov(gp(quotient), x86::rax);
        a.mov(gp(remainder), x86::rdx);
    } else {
        if (is_signed) {
            a.cdq(x86::edx, x86::eax);
            a.idiv(x86::edx, x86::eax, x86::ecx);
        } else {
            a.xor_(x86::edx, x86::edx);
            a.div(x86::edx, x86::eax, x86::ecx);
        }
        a.movsxd(gp(quotient), x86::eax);
        a.movsxd(gp(remainder), x86::edx);
    }
}

void Assembler::cmp_jump(Cond cond, Reg a_reg, Reg b_reg, Label target) {
    state_->a.cmp(gp(a_reg), gp(b_reg));
    state_->jump_if(cond, state_->label(target));
}

void Assembler::cmp_jump(Cond cond, Reg a_reg, int64_t imm, Label target) {
    auto& a = state_->a;
    // cmp accepts only a sign-extended 32-bit immediate, so larger constants are loaded into rax
    // and compared as registers.
    if (fits_int32(imm)) {
        a.cmp(gp(a_reg), asmjit::Imm(imm));
    } else {
        a.mov(x86::rax, asmjit::Imm(imm));
        a.cmp(gp(a_reg), x86::rax);
    }
    state_->jump_if(cond, state_->label(target));
}

void Assembler::set_if(Cond cond, Reg dst, Reg a_reg, Reg b_reg) {
    auto& a = state_->a;
    a.cmp(gp(a_reg), gp(b_reg));
    state_->set_al(cond);
    // setcc writes only al; movzx makes dst exactly 0 or 1.
    a.movzx(gp(dst).r32(), x86::al);
}

void Assembler::set_if(Cond cond, Reg dst, Reg a_reg, int64_t imm) {
    auto& a = state_->a;
    if (fits_int32(imm)) {
        a.cmp(gp(a_reg), asmjit::Imm(imm));
    } else {
        a.mov(x86::rax, asmjit::Imm(imm));
        a.cmp(gp(a_reg), x86::rax);
    }
    state_->set_al(cond);
    a.movzx(gp(dst).r32(), x86::al);
}

void Assembler::jump(Label target) { state_->a.jmp(state_->label(target)); }

void Assembler::jump_through_table(const uintptr_t* table, Reg byte_offset) {
    auto& a = state_->a;
    // The table address sits absolute in rax and the offset is added unscaled, so a byte_offset of
    // 16 selects the third 8-byte entry.
    a.mov(x86::rax, asmjit::Imm(reinterpret_cast<uint64_t>(table)));
    a.jmp(x86::ptr(x86::rax, gp(byte_offset), 0, 0, 8));
}

void Assembler::fload(FloatType type, FReg dst, const Mem& address) {
    type == FloatType::F32 ? state_->a.movss(xmm(dst), memory(address, 4))
                           : state_->a.movsd(xmm(dst), memory(address, 8));
}

void Assembler::fstore(FloatType type, const Mem& address, FReg src) {
    type == FloatType::F32 ? state_->a.movss(memory(address, 4), xmm(src))
                           : state_->a.movsd(memory(address, 8), xmm(src));
}

void Assembler::fmov(FloatType type, FReg dst, FReg src) {
    if (dst != src) {
        type == FloatType::F32 ? state_->a.movss(xmm(dst), xmm(src)) : state_->a.movsd(xmm(dst), xmm(src));
    }
}

void Assembler::move_to_float(bool bits64, FReg dst, Reg src) {
    auto& a = state_->a;
    // The 32-bit form goes through xmm0 because movd would zero the rest of dst, while movss
    // between registers merges only the low 32 bits. The 64-bit movq clears the upper 64 bits of
    // dst.
    if (bits64) {
        a.movq(xmm(dst), gp(src));
    } else {
        a.movd(x86::xmm0, gp(src).r32());
        a.movss(xmm(dst), x86::xmm0);
    }
}

void Assembler::move_from_float(bool bits64, Reg dst, FReg src) {
    bits64 ? state_->a.movq(gp(dst), xmm(src)) : state_->a.movd(gp(dst).r32(), xmm(src));
}

void Assembler::falu(FAlu op, FloatType type, FReg dst, FReg a_reg, FReg b_reg) {
    auto& a = state_->a;
    bool single = type == FloatType::F32;
    auto emit = [&](const x86::Xmm& d, const x86::Xmm& s) {
        switch (op) {
        case FAlu::Add: single ? a.addss(d, s) : a.addsd(d, s); break;
        case FAlu::Sub: single ? a.subss(d, s) : a.subsd(d, s); break;
        case FAlu::Mul: single ? a.mulss(d, s) : a.mulsd(d, s); break;
        case FAlu::Div: single ? a.divss(d, s) : a.divsd(d, s); break;
        }
    };
    bool commutative = op == FAlu::Add || op == FAlu::Mul;
    // Two-operand SSE forms overwrite their first operand. When dst == b for Sub or Div (dst = a -
    // dst), the result is built in xmm0 so that b is read before dst changes.
    if (dst == a_reg) {
        emit(xmm(dst), xmm(b_reg));
    } else if (dst == b_reg && commutative) {
        emit(xmm(dst), xmm(a_reg));
    } else if (dst != b_reg) {
        fmov(type, dst, a_reg);
        emit(xmm(dst), xmm(b_reg));
    } else {
        single ? a.movss(x86::xmm0, xmm(a_reg)) : a.movsd(x86::xmm0, xmm(a_reg));
        emit(x86::xmm0, xmm(b_reg));
        single ? a.movss(xmm(dst), x86::xmm0) : a.movsd(xmm(dst), x86::xmm0);
    }
}

void Assembler::fneg(FloatType type, FReg dst, FReg src) {
    auto& a = state_->a;
    // Flip the sign bit, leaving NaN payloads alone.
    if (type == FloatType::F32) {
        a.movd(x86::eax, xmm(src));
        a.xor_(x86::eax, asmjit::Imm(int32_t(0x80000000u)));
        a.movd(x86::xmm0, x86::eax);
        a.movss(xmm(dst), x86::xmm0);
    } else {
        a.movq(x86::rax, xmm(src));
        a.btc(x86::rax, 63);
        a.movq(x86::xmm0, x86::rax);
        a.movsd(xmm(dst), x86::xmm0);
    }
}

// Clears the sign bit in the way fneg flips it: 0x7FFFFFFF masks bit 31 for singles and btr clears
// bit 63 for doubles.
void Assembler::fabs(FloatType type, FReg dst, FReg src) {
    auto& a = state_->a;
    if (type == FloatType::F32) {
        a.movd(x86::eax, xmm(src));
        a.and_(x86::eax, asmjit::Imm(0x7FFFFFFF));
        a.movd(x86::xmm0, x86::eax);
        a.movss(xmm(dst), x86::xmm0);
    } else {
        a.movq(x86::rax, xmm(src));
        a.btr(x86::rax, 63);
        a.movq(x86::xmm0, x86::rax);
        a.movsd(xmm(dst), x86::xmm0);
    }
}

void Assembler::fconvert(FloatType to, FReg dst, FloatType from, FReg src) {
    auto& a = state_->a;
    // The conversions write only the low 32 or 64 bits of dst; equal types reduce to a register
    // move.
    if (to == from) {
        fmov(to, dst, src);
    } else if (to == FloatType::F64) {
        a.cvtss2sd(xmm(dst), xmm(src));
    } else {
        a.cvtsd2ss(xmm(dst), xmm(src));
    }
}

void Assembler::int_to_float(FloatType to, FReg dst, Reg src, bool bits64) {
    auto& a = state_->a;
    x86::Gp s = bits64 ? gp(src) : gp(src).r32();
    // Converted in a register of its own, cleared first so the conversion
    // does not depend on an old value, then merged into the destination.
    a.xorps(x86::xmm0, x86::xmm0);
    if (to == FloatType::F32) {
        a.cvtsi2ss(x86::xmm0, s);
        a.movss(xmm(dst), x86::xmm0);
    } else {
        a.cvtsi2sd(x86::xmm0, s);
        a.movsd(xmm(dst), x86::xmm0);
    }
}

void Assembler::float_to_int_trunc(Reg dst, FloatType from, FReg src, bool bits64) {
    auto& a = state_->a;
    asmjit::Label done = a.newLabel();
    asmjit::Label nan = a.newLabel();
    asmjit::Label clamp = a.newLabel();
    // The host gives 0x8000000000000000 for NaN and for every value outside
    // the 64-bit range; only then is the true answer worked out.
    from == FloatType::F32 ? a.cvttss2si(x86::rax, xmm(src)) : a.cvttsd2si(x86::rax, xmm(src));
    // cmp takes no 64-bit immediate, so INT64_MIN goes in rcx. Any other result is an in-range
    // truncation and goes straight to the 32-bit clamp.
    a.mov(x86::rcx, asmjit::Imm(INT64_MIN));
    a.cmp(x86::rax, x86::rcx);
    a.jne(clamp);
    // Comparing src with itself sets the parity flag only for NaN.
    from == FloatType::F32 ? a.ucomiss(xmm(src), xmm(src)) : a.ucomisd(xmm(src), xmm(src));
    a.jp(nan);
    a.xorps(x86::xmm0, x86::xmm0);
    // What remains is a value outside the 64-bit range. For example, 1e20 is not below zero and
    // becomes INT64_MAX.
    from == FloatType::F32 ? a.ucomiss(xmm(src), x86::xmm0) : a.ucomisd(xmm(src), x86::xmm0);
    a.jb(clamp); // negative: INT64_MIN is already right
    a.mov(x86::rax, asmjit::Imm(INT64_MAX));
    a.jmp(clamp);
    a.bind(nan);
    a.xor_(x86::eax, x86::eax);
    a.bind(clamp);
    // On 32 bits the 64-bit answer is clamped: 3e9 truncates to 3000000000 in rax, which exceeds
    // INT32_MAX and becomes INT32_MAX. NaN's 0 passes through unchanged. cmov takes no immediate,
    // hence rcx.
    if (!bits64) {
        a.mov(x86::rcx, asmjit::Imm(INT32_MAX));
        a.cmp(x86::rax, x86::rcx);
        a.cmovg(x86::rax, x86::rcx);
        a.mov(x86::rcx, asmjit::Imm(INT32_MIN));
        a.cmp(x86::rax, x86::rcx);
        a.cmovl(x86::rax, x86::rcx);
    }
    a.bind(done);
    a.mov(gp(dst), x86::rax);
}

void Assembler::fset_if(FCond cond, FloatType type, Reg dst, FReg a_reg, FReg b_reg) {
    auto& a = state_->a;
    bool single = type == FloatType::F32;
    // Unordered compares set ZF, PF and CF together: every form below is false
    // for NaN.
    switch (cond) {
    // ucomis sets ZF both for equal and for unordered, so sete alone would be true for NaN; the
    // parity flag marks unordered and clears the result.
    case FCond::Eq:
        single ? a.ucomiss(xmm(a_reg), xmm(b_reg)) : a.ucomisd(xmm(a_reg), xmm(b_reg));
        a.sete(x86::al);
        a.setnp(x86::cl);
        a.and_(x86::al, x86::cl);
        break;
    // The operands are swapped so that a < b becomes b above a, which needs CF and ZF both clear;
    // an unordered compare sets both.
    case FCond::Lt:
        single ? a.ucomiss(xmm(b_reg), xmm(a_reg)) : a.ucomisd(xmm(b_reg), xmm(a_reg));
        a.seta(x86::al);
        break;
    // a <= b becomes b above-or-equal a, which needs CF clear; an unordered compare sets CF.
    case FCond::Le:
        single ? a.ucomiss(xmm(b_reg), xmm(a_reg)) : a.ucomisd(xmm(b_reg), xmm(a_reg));
        a.setae(x86::al);
        break;
    }
    a.movzx(gp(dst).r32(), x86::al);
}

// The target is an absolute 64-bit address, so it goes through rax, which load_args leaves alone.
// The 16-byte alignment from enter() holds at the call.
void Assembler::call(const void* function, std::initializer_list<Arg> args, Result result) {
    auto& a = state_->a;
    state_->load_args(args);
    a.mov(x86::rax, asmjit::Imm(reinterpret_cast<uint64_t>(function)));
    a.call(x86::rax);
    state_->store_result(result);
}

void Assembler::call_reg(Reg function, std::initializer_list<Arg> args, Result result) {
    auto& a = state_->a;
    // The target is copied to rax before the arguments are loaded, so a function register that is
    // R4 or R5 (rsi, rdi) is read before load_args overwrites it.
    a.mov(x86::rax, gp(function));
    state_->load_args(args);
    a.call(x86::rax);
    state_->store_result(result);
}

void Assembler::call_label(Label function, std::initializer_list<Arg> args) {
    state_->load_args(args);
    // A relative call to a label in the same code; no result is collected.
    state_->a.call(state_->label(function));
}

void Assembler::call_cell(void* const* cell, std::initializer_list<Arg> args) {
    auto& a = state_->a;
    state_->load_args(args);
    a.mov(x86::rax, asmjit::Imm(reinterpret_cast<uint64_t>(cell)));
    // The cell's address is fixed in the code, but its contents are read at each call, so storing
    // a new pointer into *cell retargets every such call site.
    a.call(x86::ptr(x86::rax, 0, 8));
}

void Assembler::tail_call_with_third_arg(const void* function, int64_t third) {
    auto& a = state_->a;
    // rdi and rsi stay as they came in and rdx takes the third argument. The jump leaves rsp
    // unchanged, so the callee returns to whoever called this code.
    a.mov(x86::rdx, asmjit::Imm(third));
    a.mov(x86::rax, asmjit::Imm(reinterpret_cast<uint64_t>(function)));
    a.jmp(x86::rax);
}

// The arguments go into registers that free_frame() leaves alone, and rax
// holds whatever names the callee.
void Assembler::tail_call_label(Label function, std::initializer_list<Arg> args) {
    // Arguments are loaded while S0..S5 still hold this function's values, since free_frame
    // restores the caller's values into them.
    state_->load_args(args);
    state_->free_frame();
    state_->a.jmp(state_->label(function));
}

void Assembler::tail_call_cell(void* const* cell, std::initializer_list<Arg> args) {
    auto& a = state_->a;
    state_->load_args(args);
    a.mov(x86::rax, asmjit::Imm(reinterpret_cast<uint64_t>(cell)));
    state_->free_frame();
    // *cell is read only at jump time, after the frame is gone, so the callee is whatever the cell
    // holds then.
    a.jmp(x86::ptr(x86::rax, 0, 8));
}

void Assembler::tail_call_reg(Reg function, std::initializer_list<Arg> args) {
    auto& a = state_->a;
    // As in call_reg, rax takes the target first, so a function register that is rsi or rdi is
    // read before the arguments replace it.
    a.mov(x86::rax, gp(function));
    state_->load_args(args);
    state_->free_frame();
    a.jmp(x86::rax);
}

void Assembler::jump_if_stack_below(const uintptr_t* cell, Label target) {
    // fs holds the thread pointer on x86-64.
    int64_t offset = reinterpret_cast<intptr_t>(cell) - reinterpret_cast<intptr_t>(__builtin_thread_pointer());
    // The offset must fit a 32-bit displacement; otherwise the flag fails the whole batch and
    // nothing is emitted.
    if (!fits_int32(offset)) {
        state_->failure.failed = true;
        return;
    }
    x86::Mem limit = x86::ptr_abs(uint64_t(offset), 8);
    limit.setSegment(x86::fs);
    state_->a.cmp(x86::rsp, limit);
    // jb is an unsigned compare, so the jump is taken when rsp lies below the limit stored in the
    // running thread's copy.
    state_->a.jb(state_->label(target));
}

std::optional<ExecutableCode> Assembler::finish() {
    asmjit::CodeHolder& code = state_->code;
    // flatten lays the sections out one after another, and resolveUnresolvedLinks fixes jumps to
    // labels bound after their use. Either error, or any earlier encoding failure, yields nothing.
    if (state_->failure.failed || code.flatten() != asmjit::kErrorOk ||
        code.resolveUnresolvedLinks() != asmjit::kErrorOk) {
        return std::nullopt;
    }
    ExecutableCode out = ExecutableCode::map(code.codeSize());
    if (out.empty()) {
        return std::nullopt;
    }
    // Absolute references are patched for the real base before copying, and kPadTargetBuffer fills
    // the rest of the buffer. The pages become read-execute only after the copy.
    if (code.relocateToBase(reinterpret_cast<uint64_t>(out.data())) != asmjit::kErrorOk ||
        code.copyFlattenedData(out.data(), out.size(), asmjit::CopySectionFlags::kPadTargetBuffer) !=
            asmjit::kErrorOk ||
        !out.protect_executable()) {
        return std::nullopt;
    }
    size_t label_count = code.labelCount();
    // There is one entry per asmjit label, including those float_to_int_trunc creates itself;
    // unbound labels keep UINT64_MAX, which label_address turns into nullptr.
    out.label_offsets.assign(label_count, UINT64_MAX);
    for (size_t id = 0; id < label_count; id++) {
        if (code.isLabelBound(uint32_t(id))) {
            out.label_offsets[id] = code.labelOffsetFromBase(uint32_t(id));
        }
    }
    return out;
}

void* Assembler::label_address(const ExecutableCode& code, Label label) {
    // Ids beyond the table, and labels never bound, give nullptr.
    if (label.id >= code.label_offsets.size() || code.label_offsets[label.id] == UINT64_MAX) {
        return nullptr;
    }
    return code.data() + code.label_offsets[label.id];
}

} // namespace jit
