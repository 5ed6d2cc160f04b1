#include "vesk_framebuffers/vesk_framebuffer_storage.h"

#include <cstring>

namespace Vesk {

void FramebufferStorage::reset() {
    size = 0;
    handles.clear();
}

void FramebufferStorage::store(uint32_t pairIndex, uint32_t address, const uint8_t* src, uint32_t byteCount) {
    // Whole words: from the word holding the first byte to the end of the word
    // holding the last.
    const uint32_t lead = address & 3;
    const uint32_t kept = uint32_t((uint64_t(lead) + byteCount + 3) & ~uint64_t(3));
    const uint32_t offset = size;
    size += kept;
    if (bytes.size() < size) {
        // Half again what is needed, counted wide enough not to wrap.
        bytes.resize(size_t(uint64_t(size) * 3 / 2));
    }
    std::memcpy(bytes.data() + offset, src - lead, kept);
    handles.push_back({pairIndex, address, offset, kept, address - lead});
}

const FramebufferStorage::Handle* FramebufferStorage::get(uint32_t pairIndex, uint32_t address) const {
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        if (it->address == address && it->pairIndex <= pairIndex) return &*it;
    }
    return nullptr;
}

RDRAMBytes FramebufferStorage::getRDRAM(const Handle& handle) const {
    return {bytes.data() + handle.offset, handle.firstHostAddress, handle.size};
}

} // namespace Vesk
