/*
 * Test helpers around SPIRV-Tools and pryne. One SpirvTools instance per thread serves assemble,
 * validate and disassemble, and it gets a fresh message consumer on each call so that the
 * diagnostics land in that call's own string. parseCapturing and respecialize capture standard
 * error around pryne's calls so tests can compare the printed errors as strings. countOpcode and
 * definesId walk instruction headers starting after the five-word header.
 */
#include "spirv_oracle.h"

#include <gtest/gtest.h>
#include <spirv-tools/libspirv.hpp>

#include <cstring>
#include <fstream>
#include <iterator>

namespace pryne::test {

namespace {

spvtools::SpirvTools& tools(std::string* messages) {
    thread_local spvtools::SpirvTools instance(SPV_ENV_VULKAN_1_0);
    // The consumer points at the caller's local string while the instance outlives the call, so it
    // must be replaced before each use; with a null pointer the messages are dropped.
    instance.SetMessageConsumer([messages](spv_message_level_t, const char*, const spv_position_t& position,
                                           const char* message) {
        if (messages != nullptr) {
            *messages += "word " + std::to_string(position.index) + ": " + message + "\n";
        }
    });
    return instance;
}

} // namespace

std::vector<uint32_t> assemble(const std::string& text) {
    std::string messages;
    std::vector<uint32_t> words;
    // Keeping numeric ids lets tests index shader.results by the number written in the text, such
    // as results[22] for %22.
    const bool ok = tools(&messages).Assemble(text, &words, SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS);
    EXPECT_TRUE(ok) << messages << text;
    return words;
}

std::string validate(const std::vector<uint32_t>& words, bool scalarBlockLayout) {
    std::string messages;
    spvtools::ValidatorOptions options;
    options.SetScalarBlockLayout(scalarBlockLayout);
    if (tools(&messages).Validate(words.data(), words.size(), options)) {
        return "";
    }
    // A failed validation always returns a non-empty string, so "" means success and nothing else.
    return messages.empty() ? "invalid module" : messages;
}

std::string disassemble(const std::vector<uint32_t>& words) {
    std::string text;
    std::string messages;
    const uint32_t options = SPV_BINARY_TO_TEXT_OPTION_NO_HEADER;
    if (!tools(&messages).Disassemble(words, &text, options)) {
        return "<cannot disassemble: " + messages + ">";
    }
    return text;
}

std::vector<uint32_t> readCompiledShader(const std::string& name) {
    const std::string path = std::string(PRYNE_TEST_SHADER_DIR) + "/" + name + ".spv";
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Bytes past the last multiple of 4 are dropped, and a missing file yields an empty module
    // after the failed expectation.
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

Parsed parseCapturing(Shader& shader, const std::vector<uint32_t>& words) {
    testing::internal::CaptureStderr();
    Parsed parsed;
    // parse takes a byte count, hence the multiplication by 4.
    parsed.ok = shader.parse(words.data(), words.size() * 4);
    parsed.errors = testing::internal::GetCapturedStderr();
    return parsed;
}

Respecialized respecialize(const Shader& shader, const std::vector<SpecConstant>& constants, bool removeDeadCode) {
    std::vector<uint8_t> bytes;
    testing::internal::CaptureStderr();
    Respecialized result;
    result.ok = Optimizer::run(shader, constants.data(), uint32_t(constants.size()), bytes,
                               Options{.removeDeadCode = removeDeadCode});
    result.errors = testing::internal::GetCapturedStderr();
    if (result.ok) {
        // On failure the words stay empty, leaving errors as the only result.
        result.words.resize(bytes.size() / 4);
        std::memcpy(result.words.data(), bytes.data(), result.words.size() * 4);
    }
    return result;
}

size_t countOpcode(const std::vector<uint32_t>& words, SpvOp opcode) {
    size_t count = 0;
    // A zero word count stops the walk, because stepping by it would never move forward.
    for (size_t index = 5; index < words.size() && (words[index] >> 16) != 0; index += words[index] >> 16) {
        count += (words[index] & 0xFFFF) == uint32_t(opcode) ? 1 : 0;
    }
    return count;
}

bool definesId(const std::vector<uint32_t>& words, uint32_t id) {
    for (size_t index = 5; index < words.size() && (words[index] >> 16) != 0; index += words[index] >> 16) {
        bool hasResult = false;
        bool hasResultType = false;
        SpvHasResultAndType(static_cast<SpvOp>(words[index] & 0xFFFF), &hasResult, &hasResultType);
        // The result id is word 1, or word 2 when the opcode also has a result type.
        if (hasResult && words[index + (hasResultType ? 2 : 1)] == id) {
            return true;
        }
    }
    return false;
}

} // namespace pryne::test
