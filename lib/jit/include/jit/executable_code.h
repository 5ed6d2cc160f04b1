#pragma once
// Generated code in memory that is executable and not writable.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jit {

class ExecutableCode {
public:
    ExecutableCode() = default;
    ~ExecutableCode();
    ExecutableCode(ExecutableCode&& other) noexcept;
    ExecutableCode& operator=(ExecutableCode&& other) noexcept;
    ExecutableCode(const ExecutableCode&) = delete;
    ExecutableCode& operator=(const ExecutableCode&) = delete;

    uint8_t* data() const { return base_; }
    size_t size() const { return size_; }
    bool empty() const { return base_ == nullptr; }

    // Offsets of labels, filled by the assembler that made the code.
    std::vector<uint64_t> label_offsets;

private:
    uint8_t* base_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;

    friend class Assembler;
    static ExecutableCode map(size_t size);
    bool protect_executable();
};

} // namespace jit
