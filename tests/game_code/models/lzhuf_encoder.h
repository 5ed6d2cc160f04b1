#pragma once
// A test-side LZHUF compressor written from the published algorithm's
// description (LZHUF by Haruyasu Yoshizaki after Haruhiko Okumura's LZARI):
// LZSS over a 4096-byte window pre-filled with spaces (4036 of them), matches
// of 3 to 60 bytes, literals and lengths coded with an adaptive Huffman tree
// of 314 symbols rebuilt when the root's count reaches 0x8000, and match
// positions with a fixed code for their upper six bits followed by the lower
// six bits as they are.

#include <cstdint>
#include <span>
#include <vector>

namespace quellmar::test {

// The fixed code of a position's upper six bits, as the decoder's tables of
// the game's data hold it: for each first byte of a code, the upper bits it
// stands for and the code's length in bits (3 to 8).
struct PositionDecodeTables {
    uint8_t upper[256];
    uint8_t length[256];
};
PositionDecodeTables lzhuf_position_tables();

struct LzhufStatistics {
    uint32_t symbols = 0;  // literals and matches coded
    uint32_t rebuilds = 0; // tree rebuilds
    uint32_t longest_match = 0;
};

std::vector<uint8_t> lzhuf_compress(std::span<const uint8_t> data, LzhufStatistics* statistics = nullptr);

} // namespace quellmar::test
