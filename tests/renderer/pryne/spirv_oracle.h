// SPIRV-Tools as the outside oracle of the respecialization tests: it
// assembles the hand-written modules, validates what pryne writes and
// disassembles it for the checks; plus the shaders the build compiled.
#pragma once

#include <pryne/pryne.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pryne::test {

// Assembles SPIR-V text keeping numeric ids (%7 is id 7); fails the test on error.
std::vector<uint32_t> assemble(const std::string& text);
// "" when spirv-val (Vulkan 1.0 rules) accepts the module, else its messages.
// scalarBlockLayout: buffers laid out as the device's scalar block layout allows.
std::string validate(const std::vector<uint32_t>& words, bool scalarBlockLayout = false);
// Disassembly with the numeric ids, without the header comment.
std::string disassemble(const std::vector<uint32_t>& words);
// A module compiled by the test build: <name>.spv under the shader folder.
std::vector<uint32_t> readCompiledShader(const std::string& name);

struct Respecialized {
    bool ok = false;
    std::string errors;  // what pryne printed on standard error
    std::vector<uint32_t> words;
};

// Parses the words, capturing standard error; ok tells whether parse succeeded.
struct Parsed {
    bool ok = false;
    std::string errors;
};
Parsed parseCapturing(Shader& shader, const std::vector<uint32_t>& words);

// Runs the optimizer, capturing standard error.
Respecialized respecialize(const Shader& shader, const std::vector<SpecConstant>& constants,
                           bool removeDeadCode = true);

// Count of instructions with this opcode in a module.
size_t countOpcode(const std::vector<uint32_t>& words, SpvOp opcode);
// True when an instruction of the module defines the result id.
bool definesId(const std::vector<uint32_t>& words, uint32_t id);

} // namespace pryne::test
