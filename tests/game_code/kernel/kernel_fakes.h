#pragma once
// Stand-ins for the functions the kernel calls in code that is not written yet
// (models, fighting, modes, audio, and the kernel's own frame, fade, object and
// scene services). Each records its call with its arguments; a few can be given
// behaviour by the test.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "morvex_abi/context.h"

namespace quellmar::test {

struct KernelFakes {
    std::vector<std::string> calls;
    uint32_t camera = 0x80123400u;
    uint32_t audio_frame_result = 0;
    std::function<void(uint8_t*, morvex_context*)> on_render_frame;
    std::function<void(uint8_t*, morvex_context*)> on_start_button;
    std::function<void(uint8_t*, morvex_context*)> on_create_worker;

    void clear() { *this = KernelFakes{}; }
    // The recorded calls whose text starts with `prefix`.
    std::vector<std::string> calls_of(const std::string& prefix) const;
};

KernelFakes& kernel_fakes();

} // namespace quellmar::test
