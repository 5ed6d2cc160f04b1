/*
 * Owns one private anonymous mapping that holds generated code. map() reserves writable pages
 * rounded up to whole pages, the assembler fills them, and protect_executable() then makes them
 * read-and-execute. Destruction or move-assignment unmaps the pages. Moves hand the mapping over
 * and leave the source empty, so only one object ever unmaps it.
 */
#include "jit/executable_code.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace jit {

ExecutableCode::~ExecutableCode() {
    if (base_ != nullptr) {
        munmap(base_, mapped_);
    }
}

ExecutableCode::ExecutableCode(ExecutableCode&& other) noexcept
    : label_offsets(std::move(other.label_offsets)), base_(std::exchange(other.base_, nullptr)),
      size_(std::exchange(other.size_, 0)), mapped_(std::exchange(other.mapped_, 0)) {}

ExecutableCode& ExecutableCode::operator=(ExecutableCode&& other) noexcept {
    if (this != &other) {
        if (base_ != nullptr) {
            munmap(base_, mapped_);
        }
        label_offsets = std::move(other.label_offsets);
        base_ = std::exchange(other.base_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

// Writable, not yet executable pages for `size` bytes of code.
ExecutableCode ExecutableCode::map(size_t size) {
    ExecutableCode code;
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 5000 bytes round up to 8192; a size of 0 still gets one page, because
    // mmap rejects a zero length.
    size_t mapped = (size + page - 1) / page * page;
    if (mapped == 0) {
        mapped = page;
    }
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return code;
    }
    code.base_ = static_cast<uint8_t*>(memory);
    code.size_ = size;
    code.mapped_ = mapped;
    return code;
}

// Code is never writable and executable at once.
bool ExecutableCode::protect_executable() { return mprotect(base_, mapped_, PROT_READ | PROT_EXEC) == 0; }

} // namespace jit
