#pragma once
// VADPCM from the textbook: an order-2 codebook built from a two-pole
// predictor, an encoder that picks predictor and scale per 16-sample frame, and
// a decoder written straight from the decoding equations. Used as the oracle
// for the microcode's decoder.

#include <array>
#include <cstdint>
#include <vector>

namespace morvex::test {

// book[p][row][i]: row 0 weighs the second-last sample, row 1 the last one, for
// output i of a group of eight. Q11.
using VadpcmBook = std::vector<std::array<std::array<int16_t, 8>, 2>>;

// A codebook entry for the predictor y[n] = c1 y[n-1] + c2 y[n-2].
std::array<std::array<int16_t, 8>, 2> vadpcm_predictor(double c1, double c2);

// 9-byte frames; the scale stays at most `max_scale`.
std::vector<uint8_t> vadpcm_encode(const VadpcmBook& book, const std::vector<int16_t>& samples,
                                   unsigned max_scale = 11);

// Decodes whole frames from the given history (the last two samples before).
std::vector<int16_t> vadpcm_decode(const VadpcmBook& book, const std::vector<uint8_t>& frames, int16_t prev2 = 0,
                                   int16_t prev1 = 0);

// The book as the load-book command expects it: predictors of 32 bytes, big-endian.
std::vector<uint8_t> vadpcm_book_bytes(const VadpcmBook& book);

} // namespace morvex::test
