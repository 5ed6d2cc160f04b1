#pragma once
// Translation of one function of a recompilation context through a generator.

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "N64Morvex/context.h"
#include "N64Morvex/generator.h"

namespace N64Morvex {

// Translates functions[function_index] with `generator`. `output` receives the
// driver's text (hook lines, indentation of the C form); `static_funcs_out`
// holds one list per section index that receives addresses of functions made
// on the fly for jal targets inside a section. False after a diagnostic on
// standard error.
bool recompile_function_custom(const Generator& generator, const Context& context, size_t function_index,
                               std::ostream& output, std::span<std::vector<uint32_t>> static_funcs_out,
                               bool tag_reference_relocs);

// The same with the C-source back end printing to `output`.
bool recompile_function(const Context& context, size_t function_index, std::ostream& output,
                        std::span<std::vector<uint32_t>> static_funcs_out, bool tag_reference_relocs);

// "ctx->r" for any register but 0, nothing for register 0.
std::string_view ctx_gpr_prefix(int reg);

enum class JalResolution {
    NotFound,
    Found,
    MakeStatic,
    Ambiguous,
};

// Classifies a jal target against the functions of the context, resolving in
// section `section_index`; `matched_function_index` is set only for Found.
JalResolution resolve_jal(const Context& context, size_t section_index, uint32_t target,
                          size_t& matched_function_index);

// The function's words in host order, decoded at their addresses.
std::vector<mips::Instruction> decode_function(const Function& function);
mips::Instruction decode_instruction(const Function& function, size_t index);

// The function of section `section_index`, other than `excluded`, that starts
// at `address` and has instructions: where control goes on that leaves
// `excluded` past its last instruction, as the CPU would run on into the code
// there. A function without instructions is never chosen, so a chain of such
// steps always moves forward and ends.
std::optional<size_t> function_starting_at(const Context& context, uint16_t section_index, uint32_t address,
                                           size_t excluded);

// The first instruction of the function that starts where functions[index]
// ends: the delay slot of a jump, branch or call that is its last instruction.
std::optional<mips::Instruction> lent_delay_slot(const Context& context, size_t function_index);

// The name a function is known by: its export name, or mod_func_<index>.
std::string function_symbol_name(const Context& context, size_t function_index);

} // namespace N64Morvex
