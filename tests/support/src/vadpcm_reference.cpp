/*
 * Reference VADPCM encoder and decoder for tests. A frame is nine bytes: a header with the scale
 * in its high nibble and the predictor index in its low nibble, then sixteen signed 4-bit
 * residuals, high nibble first. Each half of a frame decodes eight samples from the two previous
 * outputs through a predictor's two rows of coefficients scaled by 2048. The last two outputs
 * carry into the next half and frame. The encoder tries every predictor and scale and keeps the
 * frame that decodes closest to the input.
 */
#include "morvex_test/vadpcm_reference.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvex::test {
namespace {

int16_t clamp16(int64_t value) { return static_cast<int16_t>(std::clamp<int64_t>(value, -32768, 32767)); }

int nibble(uint8_t byte, bool high) {
    const int value = high ? byte >> 4 : byte & 0xF;
    // Sign-extends the 4-bit value: 0xF gives -1 and 0x8 gives -8.
    return value >= 8 ? value - 16 : value;
}

// One group of eight outputs from the residuals `in` and the two previous
// outputs.
void decode_group(const std::array<std::array<int16_t, 8>, 2>& p, const int32_t* in, int16_t& prev2, int16_t& prev1,
                  int16_t* out) {
    for (int i = 0; i < 8; i++) {
        // Accumulates in 64 bits, because up to ten products of 16-bit coefficients and samples
        // can exceed 32 bits.
        int64_t total = int64_t{p[0][i]} * prev2 + int64_t{p[1][i]} * prev1;
        for (int k = 0; k < i; k++) {
            // Earlier residuals of this group feed later outputs through the last-sample row,
            // indexed by how far back they lie.
            total += int64_t{p[1][i - 1 - k]} * in[k];
        }
        // A residual enters at unit weight, which is 2048 in coefficient scale. The shift by 11
        // then removes that scale, rounding down.
        total += int64_t{in[i]} * 2048;
        out[i] = clamp16(total >> 11);
    }
    // Outputs 6 and 7 become the history for the next group through the in-out parameters.
    prev2 = out[6];
    prev1 = out[7];
}

} // namespace

// For y[n] = c1*y[n-1] + c2*y[n-2], row 0 times prev2 plus row 1 times prev1 gives the filter's
// next eight outputs without input. For example, c1 = 1 and c2 = 0 give row 0 all zeros and row 1
// all 2048.
std::array<std::array<int16_t, 8>, 2> vadpcm_predictor(double c1, double c2) {
    std::array<std::array<int16_t, 8>, 2> rows{};
    for (int row = 0; row < 2; row++) {
        // Zero-input response to a unit second-last (row 0) or last (row 1) sample.
        double y2 = row == 0 ? 1.0 : 0.0;
        double y1 = row == 1 ? 1.0 : 0.0;
        for (int i = 0; i < 8; i++) {
            const double y = c1 * y1 + c2 * y2;
            // Clamped so that a growing response saturates at the int16 range instead of wrapping.
            rows[row][i] = static_cast<int16_t>(std::lround(std::clamp(y * 2048.0, -32768.0, 32767.0)));
            y2 = y1;
            y1 = y;
        }
    }
    return rows;
}

std::vector<uint8_t> vadpcm_encode(const VadpcmBook& book, const std::vector<int16_t>& samples, unsigned max_scale) {
    std::vector<uint8_t> frames;
    int16_t prev2 = 0;
    int16_t prev1 = 0;
    // Only whole groups of 16 samples are encoded, and any trailing remainder is dropped.
    for (size_t start = 0; start + 16 <= samples.size(); start += 16) {
        double best_error = std::numeric_limits<double>::infinity();
        std::array<uint8_t, 9> best{};
        int16_t best_prev2 = 0;
        int16_t best_prev1 = 0;
        for (unsigned p = 0; p < book.size(); p++) {
            for (unsigned scale = 0; scale <= max_scale; scale++) {
                std::array<uint8_t, 9> frame{};
                // p and scale must each fit in four bits to share the header byte.
                frame[0] = static_cast<uint8_t>((scale << 4) | p);
                int16_t h2 = prev2;
                int16_t h1 = prev1;
                double error = 0;
                for (int half = 0; half < 2; half++) {
                    int32_t in[8] = {};
                    for (int i = 0; i < 8; i++) {
                        // Prediction of sample i from what the decoder will have.
                        int64_t total = int64_t{book[p][0][i]} * h2 + int64_t{book[p][1][i]} * h1;
                        for (int k = 0; k < i; k++) {
                            total += int64_t{book[p][1][i - 1 - k]} * in[k];
                        }
                        // The wanted residual in coefficient scale: the sample times 2048 minus
                        // the prediction.
                        const double wanted = samples[start + 8 * half + i] * 2048.0 - static_cast<double>(total);
                        // Example: wanted = 12288 at scale 1 gives 12288 / 4096 = 3, so the
                        // residual is 6. Codes outside -8..7 are clamped.
                        const long code = std::clamp(std::lround(wanted / (2048.0 * (1 << scale))), -8L, 7L);
                        in[i] = static_cast<int32_t>(code) * (1 << scale);
                        const int index = 8 * half + i;
                        // Even indices take the high nibble, matching nibble() in decoding.
                        frame[1 + index / 2] |= static_cast<uint8_t>((code & 0xF) << (index % 2 ? 0 : 4));
                    }
                    int16_t out[8];
                    // Decoding with the same routine keeps h2 and h1 exactly as vadpcm_decode will
                    // have them, so later predictions and the error match decoding.
                    decode_group(book[p], in, h2, h1, out);
                    for (int i = 0; i < 8; i++) {
                        const double d = out[i] - samples[start + 8 * half + i];
                        error += d * d;
                    }
                }
                // A strict comparison keeps the earlier candidate on ties, so the lowest
                // predictor, then the lowest scale, wins.
                if (error < best_error) {
                    best_error = error;
                    best = frame;
                    best_prev2 = h2;
                    best_prev1 = h1;
                }
            }
        }
        frames.insert(frames.end(), best.begin(), best.end());
        // History carries over only from the chosen candidate.
        prev2 = best_prev2;
        prev1 = best_prev1;
    }
    return frames;
}

std::vector<int16_t> vadpcm_decode(const VadpcmBook& book, const std::vector<uint8_t>& frames, int16_t prev2,
                                   int16_t prev1) {
    std::vector<int16_t> samples;
    // A trailing partial frame is ignored.
    for (size_t f = 0; f + 9 <= frames.size(); f += 9) {
        const unsigned scale = frames[f] >> 4;
        // The low nibble must index a predictor that exists in book.
        const auto& p = book[frames[f] & 0xF];
        int32_t in[16];
        for (int i = 0; i < 16; i++) {
            in[i] = nibble(frames[f + 1 + i / 2], i % 2 == 0) * (1 << scale);
        }
        int16_t out[16];
        decode_group(p, in, prev2, prev1, out);
        // The second half starts from outputs 6 and 7 of the first, which decode_group left in
        // prev2 and prev1.
        decode_group(p, in + 8, prev2, prev1, out + 8);
        samples.insert(samples.end(), out, out + 16);
    }
    return samples;
}

std::vector<uint8_t> vadpcm_book_bytes(const VadpcmBook& book) {
    std::vector<uint8_t> bytes;
    for (const auto& p : book) {
        for (const auto& row : p) {
            for (int16_t c : row) {
                // Coefficients are written big-endian, high byte first, in the order predictor,
                // row, entry.
                bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(c) >> 8));
                bytes.push_back(static_cast<uint8_t>(c));
            }
        }
    }
    return bytes;
}

} // namespace morvex::test
