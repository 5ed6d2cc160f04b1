#pragma once
// Translation of one function of a recompilation context through a generator.

#include <cstdint>
#include <ostream>
#include <span>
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

} // namespace N64Morvex
