// The adaptive Huffman tree of the LZHUF decoder: set-up, the frequency update
// that keeps the nodes ordered, the rebuild when the root's count reaches its
// limit, and the decoding of one symbol.

#include "game_common/call.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "lzhuf_tree.h"

using namespace quellmar;
using namespace quellmar::models;
using namespace quellmar::models::lzhuf;

namespace {

uint16_t freq(uint8_t* rdram, int32_t i) { return read(rdram, lzhuf_freq[static_cast<uint32_t>(i)]); }
void set_freq(uint8_t* rdram, int32_t i, uint32_t value) {
    write(rdram, lzhuf_freq[static_cast<uint32_t>(i)], static_cast<uint16_t>(value));
}
int16_t son(uint8_t* rdram, int32_t i) { return read(rdram, lzhuf_son[static_cast<uint32_t>(i)]); }
void set_son(uint8_t* rdram, int32_t i, int32_t value) {
    write(rdram, lzhuf_son[static_cast<uint32_t>(i)], static_cast<int16_t>(value));
}
int16_t prnt(uint8_t* rdram, int32_t i) { return read(rdram, lzhuf_prnt[static_cast<uint32_t>(i)]); }
void set_prnt(uint8_t* rdram, int32_t i, int32_t value) {
    write(rdram, lzhuf_prnt[static_cast<uint32_t>(i)], static_cast<int16_t>(value));
}

} // namespace

// func_80025344(): every leaf at count 1, inner nodes built pairwise, the
// sentinel above the root, the bit reader emptied.
extern "C" void func_80025344(uint8_t* rdram, morvex_context*) {
    for (int32_t i = 0; i < symbols; i++) {
        set_freq(rdram, i, 1);
        set_son(rdram, i, i + nodes);
        set_prnt(rdram, i + nodes, i);
    }
    for (int32_t i = 0, j = symbols; j < nodes; i += 2, j++) {
        set_freq(rdram, j, freq(rdram, i) + freq(rdram, i + 1));
        set_son(rdram, j, i);
        set_prnt(rdram, i, j);
        set_prnt(rdram, i + 1, j);
    }
    set_freq(rdram, nodes, 0xFFFF);
    set_prnt(rdram, root, 0);
    write(rdram, lzhuf_bit_buffer, 0);
    write(rdram, lzhuf_bit_count, 0);
}

// func_8002541C(): the leaves gathered with their counts halved (rounding
// up), the inner nodes built again in order of count, the parents relinked.
extern "C" void func_8002541C(uint8_t* rdram, morvex_context*) {
    int32_t j = 0;
    for (int32_t i = 0; i < nodes; i++) {
        if (son(rdram, i) >= nodes) {
            set_freq(rdram, j, (freq(rdram, i) + 1u) / 2);
            set_son(rdram, j, son(rdram, i));
            j++;
        }
    }
    for (int32_t i = 0, k, node = symbols; node < nodes; i += 2, node++) {
        const uint32_t f = static_cast<uint32_t>(freq(rdram, i)) + freq(rdram, i + 1);
        set_freq(rdram, node, f);
        for (k = node - 1; k >= 0 && static_cast<uint16_t>(f) < freq(rdram, k); k--) {}
        k++;
        for (int32_t m = node; m > k; m--) {
            set_freq(rdram, m, freq(rdram, m - 1));
            set_son(rdram, m, son(rdram, m - 1));
        }
        set_freq(rdram, k, f);
        set_son(rdram, k, i);
    }
    for (int32_t i = 0; i < nodes; i++) {
        const int32_t k = son(rdram, i);
        set_prnt(rdram, k, i);
        if (k < nodes) {
            set_prnt(rdram, k + 1, i);
        }
    }
}

// lzhuf_update(symbol): the counts from the symbol's leaf up to the root
// raised by one, a node whose count passes the next ones exchanged with the
// last of them.
extern "C" void lzhuf_update(uint8_t* rdram, morvex_context* ctx) {
    const int32_t symbol = static_cast<int32_t>(a0(ctx));
    if (freq(rdram, root) == max_frequency) {
        call_game(rdram, ctx, func_8002541C);
    }
    int32_t c = prnt(rdram, symbol + nodes);
    do {
        const uint16_t k = static_cast<uint16_t>(freq(rdram, c) + 1);
        set_freq(rdram, c, k);
        if (freq(rdram, c + 1) < k) {
            int32_t l = c + 1;
            while (freq(rdram, l + 1) < k) {
                l++;
            }
            set_freq(rdram, c, freq(rdram, l));
            set_freq(rdram, l, k);
            const int32_t i = son(rdram, c);
            set_prnt(rdram, i, l);
            if (i < nodes) set_prnt(rdram, i + 1, l);
            const int32_t jj = son(rdram, l);
            set_son(rdram, l, i);
            set_prnt(rdram, jj, c);
            if (jj < nodes) set_prnt(rdram, jj + 1, c);
            set_son(rdram, c, jj);
            c = l;
        }
        c = prnt(rdram, c);
    } while (c != 0);
}

// lzhuf_decode_char() -> the next symbol (0 to 313), the tree updated for it.
extern "C" void lzhuf_decode_char(uint8_t* rdram, morvex_context* ctx) {
    int32_t c = son(rdram, root);
    while (c < nodes) {
        c = son(rdram, c + static_cast<int32_t>(call_game(rdram, ctx, func_80025120)));
    }
    const int32_t symbol = c - nodes;
    call_game(rdram, ctx, lzhuf_update, symbol);
    return_s32(ctx, symbol);
}
