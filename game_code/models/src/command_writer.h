#pragma once
// Two-word display-list commands written one after another into a buffer of a
// known size. A command that would leave no room for the closing one is not
// written: the writer reports it once and the list stays closable.

#include <cstdint>

#include "game_common/memory.h"

namespace quellmar::models {

// One two-word command.
inline constexpr uint32_t command_bytes = 8;

class CommandWriter {
public:
    CommandWriter(uint8_t* rdram, uint32_t start, uint32_t capacity)
        : rdram_(rdram), position_(start), end_(start + capacity) {}

    void emit(uint32_t w0, uint32_t w1);
    // The closing command (always fits when the buffer holds one command).
    void close(uint32_t w0, uint32_t w1);
    uint32_t position() const { return position_; }
    bool overflowed() const { return overflowed_; }

private:
    void put(uint32_t w0, uint32_t w1);

    uint8_t* rdram_;
    uint32_t position_;
    uint32_t end_;
    bool overflowed_ = false;
};

// The combiner mode the batches of one node's list have set last: a batch
// sets its mode only where it differs.
enum class BatchMode { none, untextured, textured };

inline bool enter_mode(BatchMode& current, BatchMode wanted) {
    if (current == wanted) {
        return false;
    }
    current = wanted;
    return true;
}

} // namespace quellmar::models
