// Products of float matrices: the full 4 × 4 product, the affine product in
// place, the 3 × 3 product in place, a node's local matrix under its parent's
// world matrix, and the affine copy.

#include "float_matrix.h"
#include "game_common/call.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

// Row i of a's 3 × 3 part times column j of b's.
float linear_term(const Matrix& a, const Matrix& b, uint32_t i, uint32_t j) {
    return a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

// a × b over the 3 × 3 part and the translation row (b's translation added);
// column 3 is left as a holds it.
Matrix affine_product(const Matrix& a, const Matrix& b) {
    Matrix out = a;
    for (uint32_t i = 0; i < 4; i++) {
        for (uint32_t j = 0; j < 3; j++) {
            out[i][j] = i < 3 ? linear_term(a, b, i, j) : linear_term(a, b, i, j) + b[3][j];
        }
    }
    return out;
}

} // namespace

// math_mtxf_mul(a, b, out): out = a × b, each entry summed from 0.0 in k order;
// formed in a local, so out may be a or b.
extern "C" void math_mtxf_mul(uint8_t* rdram, morvex_context* ctx) {
    const Matrix a = load_matrix(rdram, a0(ctx));
    const Matrix b = load_matrix(rdram, a1(ctx));
    Matrix out{};
    for (uint32_t i = 0; i < 4; i++) {
        for (uint32_t j = 0; j < 4; j++) {
            float sum = 0.0f;
            for (uint32_t k = 0; k < 4; k++) {
                sum += a[i][k] * b[k][j];
            }
            out[i][j] = sum;
        }
    }
    store_matrix(rdram, a2(ctx), out);
}

// func_80012BBC(a, b): a := a × b as affine matrices; a's column 3 stays.
extern "C" void func_80012BBC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t a = a0(ctx);
    store_matrix(rdram, a, affine_product(load_matrix(rdram, a), load_matrix(rdram, a1(ctx))), 4, 3);
}

// func_80012E58(a, b): a's 3 × 3 part := a3 × b3, formed in the product
// scratch; row 3 and column 3 of a untouched.
extern "C" void func_80012E58(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t a = a0(ctx);
    const Matrix left = load_matrix(rdram, a);
    const Matrix right = load_matrix(rdram, a1(ctx));
    for (uint32_t i = 0; i < 3; i++) {
        for (uint32_t j = 0; j < 3; j++) {
            write_f32(rdram, element(product_scratch.address, i, j), linear_term(left, right, i, j));
        }
    }
    for (uint32_t i = 0; i < 3; i++) {
        for (uint32_t j = 0; j < 3; j++) {
            write_f32(rdram, element(a, i, j), read_f32(rdram, element(product_scratch.address, i, j)));
        }
    }
}

// math_mtxf_apply_parent(out, local, parent): out = local × parent over the
// 3 × 3 part and the translation row; column 3 of out is not written.
extern "C" void math_mtxf_apply_parent(uint8_t* rdram, morvex_context* ctx) {
    const Matrix local = load_matrix(rdram, a1(ctx));
    const Matrix parent = load_matrix(rdram, a2(ctx));
    store_matrix(rdram, a0(ctx), affine_product(local, parent), 4, 3);
}

// math_mtxf_copy(out, m): the 3 × 3 part and the translation row.
extern "C" void math_mtxf_copy(uint8_t* rdram, morvex_context* ctx) {
    store_matrix(rdram, a0(ctx), load_matrix(rdram, a1(ctx)), 4, 3);
}
