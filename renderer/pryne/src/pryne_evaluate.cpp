/*
 * Computes the value an instruction takes once the specialization constants are known, from the
 * resolutions already recorded for its operands by id. Operands must therefore be resolved before
 * their users. The result is either a 32-bit constant or variable. Booleans are stored as 1 or 0.
 * Integer arithmetic wraps modulo 2^32 in unsigned words, and signed operations reinterpret the
 * same bits as int32.
 */
#include "pryne_optimizer_context.h"

namespace pryne {

namespace {

// The bool overload maps to 1 or 0, so comparison and logical results share one encoding with
// integers.
Resolution constant(uint32_t value) { return {Resolution::constant, value}; }
Resolution constant(bool value) { return {Resolution::constant, value ? 1u : 0u}; }

// Its value word is 0 and does not stand for a known value.
constexpr Resolution variable{Resolution::variable, 0};

// Reads the type from the original module words; type[2] is the width word of OpTypeInt. Float or
// 64-bit constants therefore stay variable.
bool isInt32Type(const OptimizerContext& context, uint32_t typeId) {
    const uint32_t typeInstruction = context.definition(typeId);
    if (typeInstruction == none) {
        return false;
    }
    const uint32_t* type = context.shader.words + context.shader.instructions[typeInstruction].wordIndex;
    return opcodeOf(type[0]) == SpvOpTypeInt && type[2] == 32;
}

// Signed division as the hardware would do it without trapping: a zero divisor
// gives 0 and the most negative value divided by -1 gives itself.
uint32_t signedQuotient(uint32_t dividend, uint32_t divisor) {
    if (divisor == 0) {
        return 0;
    }
    // INT32_MIN / -1 overflows int32, which is undefined behaviour in C++, so this case is
    // answered before dividing.
    if (dividend == 0x80000000u && divisor == 0xFFFFFFFFu) {
        return dividend;
    }
    // C++ division truncates toward zero; for example, -7 / 2 gives -3, stored as 0xFFFFFFFD.
    return uint32_t(int32_t(dividend) / int32_t(divisor));
}

} // namespace

Resolution optimizerEvaluate(const OptimizerContext& context, uint32_t instructionIndex) {
    const uint32_t* words = context.words.data() + context.shader.instructions[instructionIndex].wordIndex;
    const uint32_t opcode = opcodeOf(words[0]);
    const uint32_t count = wordCountOf(words[0]);
    // Words 1 and 2 hold the result type and result id, so operand ids start at word 3.
    auto operand = [&](uint32_t index) { return context.resolutions[words[index]].value; };
    switch (opcode) {
    case SpvOpConstantTrue:
        return constant(1u);
    case SpvOpConstantFalse:
        return constant(0u);
    case SpvOpConstant:
        // The literal sits at word 3, after the type and the result id.
        return isInt32Type(context, words[1]) ? constant(words[3]) : variable;
    case SpvOpBitcast:
        // A bitcast keeps the bits, so the operand word passes through unchanged.
        return constant(operand(3));
    case SpvOpIAdd:
        return constant(operand(3) + operand(4));
    case SpvOpISub:
        return constant(operand(3) - operand(4));
    case SpvOpIMul:
        return constant(operand(3) * operand(4));
    case SpvOpUDiv:
        // A zero divisor gives 0 instead of performing a C++ division by zero.
        return constant(operand(4) == 0 ? 0u : operand(3) / operand(4));
    case SpvOpSDiv:
        return constant(signedQuotient(operand(3), operand(4)));
    case SpvOpLogicalEqual:
        return constant((operand(3) != 0) == (operand(4) != 0));
    case SpvOpLogicalNotEqual:
        return constant((operand(3) != 0) != (operand(4) != 0));
    case SpvOpLogicalOr:
        return constant(operand(3) != 0 || operand(4) != 0);
    case SpvOpLogicalAnd:
        return constant(operand(3) != 0 && operand(4) != 0);
    case SpvOpLogicalNot:
        return constant(operand(3) == 0);
    case SpvOpSelect:
        // Forwards the chosen operand's whole resolution, so picking a variable operand stays
        // variable.
        return context.resolutions[words[operand(3) != 0 ? 4 : 5]];
    case SpvOpIEqual:
        return constant(operand(3) == operand(4));
    case SpvOpINotEqual:
        return constant(operand(3) != operand(4));
    case SpvOpUGreaterThan:
        return constant(operand(3) > operand(4));
    case SpvOpUGreaterThanEqual:
        return constant(operand(3) >= operand(4));
    case SpvOpULessThan:
        return constant(operand(3) < operand(4));
    case SpvOpULessThanEqual:
        return constant(operand(3) <= operand(4));
    case SpvOpSGreaterThan:
        return constant(int32_t(operand(3)) > int32_t(operand(4)));
    case SpvOpSGreaterThanEqual:
        return constant(int32_t(operand(3)) >= int32_t(operand(4)));
    case SpvOpSLessThan:
        return constant(int32_t(operand(3)) < int32_t(operand(4)));
    case SpvOpSLessThanEqual:
        return constant(int32_t(operand(3)) <= int32_t(operand(4)));
    case SpvOpShiftRightLogical:
        // The shift count is masked to 0-31 because C++ shifts by 32 or more are undefined; for
        // example, a count of 33 acts as 1.
        return constant(operand(3) >> (operand(4) & 31));
    case SpvOpShiftRightArithmetic:
        // Relies on sign filling for negative values, which C++20 guarantees; for example,
        // 0xFFFFFFF0 shifted by 2 gives 0xFFFFFFFC.
        return constant(uint32_t(int32_t(operand(3)) >> (operand(4) & 31)));
    case SpvOpShiftLeftLogical:
        return constant(operand(3) << (operand(4) & 31));
    case SpvOpBitwiseOr:
        return constant(operand(3) | operand(4));
    case SpvOpBitwiseXor:
        return constant(operand(3) ^ operand(4));
    case SpvOpBitwiseAnd:
        return constant(operand(3) & operand(4));
    case SpvOpNot:
        return constant(~operand(3));
    case SpvOpPhi:
        // A 5-word phi has exactly one value and parent pair, so it takes that value; phis with
        // more pairs stay variable.
        return count == 5 ? context.resolutions[words[3]] : variable;
    default:
        return variable;
    }
}

} // namespace pryne
