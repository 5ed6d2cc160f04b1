/*
 * Compresses bytes into an LZSS stream whose literals and match lengths are coded with an adaptive
 * Huffman tree, for tests to feed a decoder. lzhuf_compress puts 4036 spaces ahead of the data.
 * The Matcher finds the longest earlier copy through hash chains. Each symbol's bits are taken
 * from Model.path before Model.update changes the tree. A match's distance is sent as a fixed
 * prefix code for its upper six bits plus six raw bits, packed most significant bit first by
 * BitWriter. lzhuf_position_tables inverts that prefix code into lookups by first byte.
 */
#include "lzhuf_encoder.h"

#include <algorithm>
#include <array>
#include <memory>

namespace quellmar::test {

namespace {

constexpr int window = 4096;
constexpr int longest = 60;
constexpr int threshold = 2;
// 256 literals plus the match lengths 3 to 60 (58 of them) give 314 symbols.
constexpr int symbols = 256 - threshold + longest; // 314
constexpr int nodes = 2 * symbols - 1;             // 627
constexpr int root = nodes - 1;
// When the root's count reaches 0x8000, update halves the counts before coding the next symbol.
constexpr unsigned max_frequency = 0x8000;
// 4096 − 60 = 4036 positions of spaces precede the data.
constexpr int prefilled = window - longest;

// Code lengths of the upper six position bits: one code of 3 bits, three of
// 4, eight of 5, twelve of 6, twenty-four of 7 and sixteen of 8, assigned in
// increasing order (a canonical prefix code).
struct PositionCode {
    std::array<uint8_t, 64> bits{};
    std::array<uint8_t, 64> length{};
};

PositionCode position_code() {
    // Each pair is (code length, code count). Codes total 64. Lengthening shifts the next value
    // left: 000, then 0010, 0011, 0100, then 01010 onwards.
    const std::pair<int, int> groups[] = {{3, 1}, {4, 3}, {5, 8}, {6, 12}, {7, 24}, {8, 16}};
    PositionCode code;
    int value = 0, upper = 0, length = 3;
    for (const auto& [bits, count] : groups) {
        value <<= bits - length;
        length = bits;
        for (int i = 0; i < count; i++, value++, upper++) {
            code.bits[upper] = static_cast<uint8_t>(value);
            code.length[upper] = static_cast<uint8_t>(bits);
        }
    }
    return code;
}

class BitWriter {
public:
    void put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; i--) {
            // Bits are packed from the most significant end of each byte.
            current_ = static_cast<uint8_t>((current_ << 1) | ((value >> i) & 1));
            if (++filled_ == 8) {
                out_.push_back(current_);
                current_ = 0;
                filled_ = 0;
            }
        }
    }
    std::vector<uint8_t> finish() {
        if (filled_ != 0) {
            // A partial last byte is padded with zero bits at its low end.
            out_.push_back(static_cast<uint8_t>(current_ << (8 - filled_)));
        }
        return std::move(out_);
    }

private:
    std::vector<uint8_t> out_;
    uint8_t current_ = 0;
    int filled_ = 0;
};

// The adaptive tree as both ends keep it.
class Model {
public:
    Model() {
        for (int i = 0; i < symbols; i++) {
            freq_[i] = 1;
            // A leaf's son_ is symbol + nodes, which is how leaves are told from inner nodes.
            son_[i] = i + nodes;
            prnt_[i + nodes] = i;
        }
        // Inner node j joins the pair i and i + 1, and son_ names only the first of the two.
        for (int i = 0, j = symbols; j < nodes; i += 2, j++) {
            freq_[j] = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
            son_[j] = i;
            prnt_[i] = prnt_[i + 1] = j;
        }
        // The 0xFFFF sentinel past the last node stops the swap search in update.
        freq_[nodes] = 0xFFFF;
        // The root's parent is 0, which ends update's upward loop.
        prnt_[root] = 0;
    }

    // The bits from the root down to the symbol's leaf.
    std::vector<int> path(int symbol) const {
        std::vector<int> bits;
        for (int k = prnt_[symbol + nodes]; k != root; k = prnt_[k]) {
            // The bit for each node is its index parity within its sibling pair. Bits are gathered
            // leaf-up, excluding the root, then reversed.
            bits.push_back(k & 1);
        }
        std::reverse(bits.begin(), bits.end());
        return bits;
    }

    void update(int symbol) {
        if (freq_[root] == max_frequency) {
            rebuild();
        }
        int c = prnt_[symbol + nodes];
        do {
            const uint16_t k = ++freq_[c];
            // When a count outgrows the next node, it is swapped with the last node whose count is
            // still lower. This keeps freq_ non-decreasing by index.
            if (k > freq_[c + 1]) {
                int l = c + 1;
                while (k > freq_[l + 1]) l++;
                freq_[c] = freq_[l];
                freq_[l] = k;
                const int i = son_[c];
                prnt_[i] = l;
                // An inner child re-parents both siblings, because son_ points only at the first
                // of the two.
                if (i < nodes) prnt_[i + 1] = l;
                const int j = son_[l];
                son_[l] = i;
                prnt_[j] = c;
                if (j < nodes) prnt_[j + 1] = c;
                son_[c] = j;
                c = l;
            }
        } while ((c = prnt_[c]) != 0);
    }

    uint32_t rebuilds = 0;

private:
    // Halve the leaves' counts (rounding up), then join them again two by two,
    // each new node placed among the others by its count.
    void rebuild() {
        rebuilds++;
        std::vector<std::pair<uint16_t, int>> leaves;
        for (int i = 0; i < nodes; i++) {
            // (count + 1) / 2 rounds up, so 3 becomes 2 and 1 stays 1. No leaf reaches 0.
            if (son_[i] >= nodes) leaves.emplace_back(static_cast<uint16_t>((freq_[i] + 1) / 2), son_[i]);
        }
        std::vector<uint16_t> f(leaves.size());
        std::vector<int> s(leaves.size());
        for (size_t i = 0; i < leaves.size(); i++) f[i] = leaves[i].first, s[i] = leaves[i].second;
        for (int i = 0; static_cast<int>(f.size()) < nodes; i += 2) {
            const uint16_t sum = static_cast<uint16_t>(f[i] + f[i + 1]);
            size_t place = f.size();
            while (place > 0 && sum < f[place - 1]) place--;
            f.insert(f.begin() + static_cast<long>(place), sum);
            s.insert(s.begin() + static_cast<long>(place), i);
        }
        for (int i = 0; i < nodes; i++) freq_[i] = f[i], son_[i] = s[i];
        for (int i = 0; i < nodes; i++) {
            const int k = son_[i];
            prnt_[k] = i;
            if (k < nodes) prnt_[k + 1] = i;
        }
    }

    std::array<uint16_t, nodes + 1> freq_{};
    std::array<int, nodes + symbols> prnt_{};
    std::array<int, nodes> son_{};
};

// The longest earlier copy of the bytes at `at` within the window (the
// history starts with the pre-filled spaces), found through chains of
// positions sharing their first three bytes.
class Matcher {
public:
    explicit Matcher(const std::vector<uint8_t>& history) : history_(history), previous_(history.size(), -1) {
        heads_.fill(-1);
    }
    void insert(int at) {
        // Hashing needs three bytes, so the last two positions are never chained.
        if (at + 3 > static_cast<int>(history_.size())) return;
        const int h = hash(at);
        previous_[static_cast<size_t>(at)] = heads_[static_cast<size_t>(h)];
        heads_[static_cast<size_t>(h)] = at;
    }
    std::pair<int, int> longest_at(int at, int limit) const {
        int best_length = 0, best_distance = 0;
        if (at + 3 > static_cast<int>(history_.size())) return {0, 0};
        // At most 512 candidates are compared per position.
        int tries = 512;
        for (int candidate = heads_[static_cast<size_t>(hash(at))]; candidate >= 0 && tries-- > 0;
             candidate = previous_[static_cast<size_t>(candidate)]) {
            const int distance = at - candidate;
            // Chains run from newest to oldest, so the first candidate beyond 4096 ends the
            // search.
            if (distance > window) break;
            int length = 0;
            while (length < limit &&
                   history_[static_cast<size_t>(candidate + length)] == history_[static_cast<size_t>(at + length)]) {
                length++;
            }
            if (length > best_length) best_length = length, best_distance = distance;
            if (length == limit) break;
        }
        return {best_length, best_distance};
    }

private:
    int hash(int at) const {
        return (history_[static_cast<size_t>(at)] << 8 ^ history_[static_cast<size_t>(at + 1)] << 4 ^
                history_[static_cast<size_t>(at + 2)]) &
               0xFFFF;
    }
    const std::vector<uint8_t>& history_;
    std::array<int, 0x10000> heads_{};
    std::vector<int> previous_;
};

} // namespace

PositionDecodeTables lzhuf_position_tables() {
    const PositionCode code = position_code();
    PositionDecodeTables tables{};
    for (int upper = 0; upper < 64; upper++) {
        const int spare = 8 - code.length[upper];
        // A code of length n fills 2^(8 − n) first-byte entries. For example, 3-bit code 000 fills
        // bytes 0 to 31.
        for (int low = 0; low < (1 << spare); low++) {
            const int first_byte = (code.bits[upper] << spare) | low;
            tables.upper[first_byte] = static_cast<uint8_t>(upper);
            tables.length[first_byte] = code.length[upper];
        }
    }
    return tables;
}

std::vector<uint8_t> lzhuf_compress(std::span<const uint8_t> data, LzhufStatistics* statistics) {
    // The history starts with the spaces the decoder's window also starts with, so early matches
    // may copy from them.
    std::vector<uint8_t> history(prefilled, ' ');
    history.insert(history.end(), data.begin(), data.end());
    auto matcher = std::make_unique<Matcher>(history);
    const PositionCode positions = position_code();
    Model model;
    BitWriter out;
    LzhufStatistics stats;
    auto code_symbol = [&](int symbol) {
        for (int bit : model.path(symbol)) out.put(static_cast<uint32_t>(bit), 1);
        model.update(symbol);
        stats.symbols++;
    };
    for (int i = 0; i < prefilled; i++) matcher->insert(i);
    int at = prefilled;
    const int end = static_cast<int>(history.size());
    while (at < end) {
        const auto [length, distance] = matcher->longest_at(at, std::min(longest, end - at));
        // Runs of 2 or fewer are sent as one literal and advance one byte.
        const int taken = length > threshold ? length : 1;
        if (length > threshold) {
            // Lengths map to 253 + length, so 3 becomes 256 and 60 becomes 313.
            code_symbol(255 - threshold + length);
            // Distances 1 to 4096 become positions 0 to 4095. For example, distance 100 gives
            // position 99: upper 1 (code 0010, 4 bits) and low 35.
            const int position = distance - 1;
            out.put(positions.bits[static_cast<size_t>(position >> 6)],
                    positions.length[static_cast<size_t>(position >> 6)]);
            out.put(static_cast<uint32_t>(position & 0x3F), 6);
            stats.longest_match = std::max<uint32_t>(stats.longest_match, static_cast<uint32_t>(length));
        } else {
            code_symbol(history[static_cast<size_t>(at)]);
        }
        // Every consumed byte is chained, so later searches can start inside this match.
        for (int k = 0; k < taken; k++) matcher->insert(at + k);
        at += taken;
    }
    stats.rebuilds = model.rebuilds;
    if (statistics != nullptr) *statistics = stats;
    return out.finish();
}

} // namespace quellmar::test
