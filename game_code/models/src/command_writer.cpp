/*
 * Emit and close both write through put, which stores the two words and moves the position on by
 * one command; emit asks for 16 bytes left so that close's 8 always remain.
 */
#include "command_writer.h"

#include <cstdio>

namespace quellmar::models {

void CommandWriter::emit(uint32_t w0, uint32_t w1) {
    if (end_ - position_ < 2 * command_bytes) {
        if (!overflowed_) {
            std::fprintf(stderr, "[WARN] Model display list at 0x%08X is full; the rest of its commands are dropped\n",
                         position_);
        }
        overflowed_ = true;
        return;
    }
    put(w0, w1);
}

// Close needs only its own 8 bytes; with fewer left it writes nothing and gives no warning.
void CommandWriter::close(uint32_t w0, uint32_t w1) {
    if (end_ - position_ >= command_bytes) {
        put(w0, w1);
    }
}

void CommandWriter::put(uint32_t w0, uint32_t w1) {
    write_u32(rdram_, position_, w0);
    write_u32(rdram_, position_ + 4, w1);
    position_ += command_bytes;
}

} // namespace quellmar::models
