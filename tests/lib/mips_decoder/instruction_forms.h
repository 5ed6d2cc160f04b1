#pragma once
// Assembly templates for every instruction form of the MIPS III set, used to
// build test programs for the GNU assembler.

#include <string_view>
#include <vector>

namespace mips::test {

// Placeholders: %r a general register, %f any float register, %e an even float
// register, %i a signed 16-bit value, %u an unsigned 16-bit value, %s a shift
// amount, %c a 10-bit code, %t a label, %o an offset(base) operand.
const std::vector<std::string_view>& instruction_templates();

} // namespace mips::test
