// Control that leaves a function past its last instruction: the CPU runs on
// into whatever code lies there, so the translation goes on in the function
// that starts there (a call in tail position, then a return), and stops the
// program where no function starts. Host code never runs on into another
// function's code.

#include "N64Morvex/recompiler.h"
#include "translation.h"

namespace N64Morvex {

std::optional<size_t> function_starting_at(const Context& context, uint16_t section_index, uint32_t address,
                                           size_t excluded) {
    auto found = context.functions_by_vram.find(address);
    if (found == context.functions_by_vram.end()) {
        return std::nullopt;
    }
    for (size_t index : found->second) {
        const Function& function = context.functions[index];
        if (index != excluded && function.section_index == section_index && !function.words.empty()) {
            return index;
        }
    }
    return std::nullopt;
}

std::optional<mips::Instruction> lent_delay_slot(const Context& context, size_t function_index) {
    const Function& function = context.functions[function_index];
    uint32_t end = function.vram + 4 * uint32_t(function.words.size());
    std::optional<size_t> next = function_starting_at(context, function.section_index, end, function_index);
    if (!next) {
        return std::nullopt;
    }
    return decode_instruction(context.functions[*next], 0);
}

namespace translation {

void continue_at(const FunctionTranslation& tr, uint32_t address) {
    const Generator& generator = tr.generator;
    tr.indent();
    if (std::optional<size_t> next =
            function_starting_at(tr.context, tr.function.section_index, address, tr.function_index)) {
        generator.emit_tail_position(tr.context, tr.function_index);
        generator.emit_function_call(tr.context, *next);
    } else {
        generator.emit_ran_off_end(function_symbol_name(tr.context, tr.function_index), address);
    }
    tr.indent();
    generator.emit_return(tr.context, tr.function_index);
}

} // namespace translation
} // namespace N64Morvex
