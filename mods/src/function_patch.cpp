#include "morvex_mods/function_patch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvex::mods {
namespace {

// The pages the 16 bytes at `address` touch (one or two).
struct PageSpan {
    void* start = nullptr;
    size_t length = 0;
};

PageSpan pages_of(const void* address) {
    const uintptr_t page = static_cast<uintptr_t>(getpagesize());
    const uintptr_t first = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(address) + function_patch_size - 1) & ~(page - 1);
    return {reinterpret_cast<void*>(first), last - first + page};
}

// Writable while staying executable: the pages may hold host code that other
// threads (audio, video, the main loop) or this very function are running, and
// taking execution away for the moment of the write would fault them. Where
// the system refuses writable code, the pages are made read-write only.
bool unprotect(const PageSpan& pages) {
    if (mprotect(pages.start, pages.length, PROT_READ | PROT_WRITE | PROT_EXEC) == 0) {
        return true;
    }
    return errno == EACCES && mprotect(pages.start, pages.length, PROT_READ | PROT_WRITE) == 0;
}

void protect(const PageSpan& pages) { mprotect(pages.start, pages.length, PROT_READ | PROT_EXEC); }

bool write_entry(morvex_func_t* function, const std::array<uint8_t, function_patch_size>& bytes) {
    const PageSpan pages = pages_of(reinterpret_cast<const void*>(function));
    if (!unprotect(pages)) {
        return false;
    }
    char* entry = reinterpret_cast<char*>(function);
    std::memcpy(entry, bytes.data(), bytes.size());
    protect(pages);
    __builtin___clear_cache(entry, entry + bytes.size());
    return true;
}

} // namespace

std::array<uint8_t, function_patch_size> read_entry(const morvex_func_t* function) {
    std::array<uint8_t, function_patch_size> bytes{};
    std::memcpy(bytes.data(), reinterpret_cast<const void*>(function), bytes.size());
    return bytes;
}

bool is_patchable(const morvex_func_t* function) { return read_entry(function) == function_patch_pad; }

std::array<uint8_t, function_patch_size> jump_bytes(const void* target) {
    std::array<uint8_t, function_patch_size> bytes = {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};
    const uint64_t address = reinterpret_cast<uintptr_t>(target);
    std::memcpy(bytes.data() + 6, &address, sizeof(address));
    bytes[14] = 0xCC;
    bytes[15] = 0xCC;
    return bytes;
}

bool patch_func(morvex_func_t* function, morvex_func_t* target) {
    if (!is_patchable(function)) {
        return false;
    }
    return write_entry(function, jump_bytes(reinterpret_cast<const void*>(target)));
}

bool unpatch_func(morvex_func_t* function, const std::array<uint8_t, function_patch_size>& original) {
    return write_entry(function, original);
}

} // namespace morvex::mods
