#pragma once
// The float matrices of the game's math: sixteen floats, row-major, used with
// row vectors (rows 0 to 2 the linear part, row 3 the translation).

#include <array>
#include <cstdint>

#include "game_common/memory.h"
#include "game_common/numeric.h"

namespace quellmar::models {

inline uint32_t element(uint32_t matrix, uint32_t row, uint32_t column) { return matrix + 16 * row + 4 * column; }

using Matrix = std::array<std::array<float, 4>, 4>;

inline Matrix load_matrix(uint8_t* rdram, uint32_t matrix) {
    Matrix m{};
    for (uint32_t r = 0; r < 4; r++) {
        for (uint32_t c = 0; c < 4; c++) {
            m[r][c] = read_f32(rdram, element(matrix, r, c));
        }
    }
    return m;
}

// Writes rows 0 to `rows` − 1, columns 0 to `columns` − 1 of `m`.
inline void store_matrix(uint8_t* rdram, uint32_t matrix, const Matrix& m, uint32_t rows = 4, uint32_t columns = 4) {
    for (uint32_t r = 0; r < rows; r++) {
        for (uint32_t c = 0; c < columns; c++) {
            write_f32(rdram, element(matrix, r, c), m[r][c]);
        }
    }
}

// The row vector v times m's 3 × 3 part in single precision, each component
// rounded half away from zero in double, stored as three s32 at `out`.
inline void store_rotated_integers(uint8_t* rdram, uint32_t out, const float (&v)[3], const Matrix& m) {
    for (uint32_t j = 0; j < 3; j++) {
        const float component = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j];
        write_s32(rdram, out + 4 * j, round_half_away_s32(static_cast<double>(component)));
    }
}

} // namespace quellmar::models
