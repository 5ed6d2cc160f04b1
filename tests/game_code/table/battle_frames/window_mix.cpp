#include "window_mix.h"

namespace quellmar::test {

// What an undrawn pixel's target holds, given the five bits the colour image
// keeps of it: those bits followed by any three.
ColourRange kept_colour(const Rgb& written) {
    ColourRange range;
    for (int k = 0; k < 3; k++) {
        const int bits = channel(written, k) >> 3;
        range.low[size_t(k)] = bits << 3;
        range.high[size_t(k)] = (bits << 3) | 7;
    }
    return range;
}

namespace {

// Whether some w >= 0 has rows . w <= limits: the first phase of the simplex
// method, with artificial variables for the rows w = 0 breaks, taken out of
// the basis by Bland's rule.
bool feasible(const std::vector<std::vector<double>>& rows, const std::vector<double>& limits) {
    const size_t m = rows.size(), n = rows.empty() ? 0 : rows[0].size();
    std::vector<size_t> broken;
    for (size_t i = 0; i < m; i++) {
        if (limits[i] < 0) broken.push_back(i);
    }
    if (broken.empty()) return true;
    // Columns: w, the slacks, the artificials; then the right-hand side.
    const size_t columns = n + m + broken.size();
    std::vector<std::vector<double>> table(m, std::vector<double>(columns + 1, 0.0));
    std::vector<size_t> basis(m);
    for (size_t i = 0, a = 0; i < m; i++) {
        const double sign = limits[i] < 0 ? -1.0 : 1.0;
        for (size_t j = 0; j < n; j++) table[i][j] = sign * rows[i][j];
        table[i][n + i] = sign;
        table[i][columns] = sign * limits[i];
        if (limits[i] < 0) {
            table[i][n + m + a] = 1.0;
            basis[i] = n + m + a++;
        } else {
            basis[i] = n + i;
        }
    }
    constexpr double epsilon = 1e-9;
    for (int step = 0; step < 200; step++) {
        // The reduced costs of minimising the artificials' sum.
        size_t entering = columns;
        for (size_t j = 0; j < n + m && entering == columns; j++) {
            double cost = 0;
            for (size_t i = 0; i < m; i++) {
                if (basis[i] >= n + m) cost -= table[i][j];
            }
            if (cost < -epsilon) entering = j;
        }
        if (entering == columns) break;
        size_t leaving = m;
        double best = 0;
        for (size_t i = 0; i < m; i++) {
            if (table[i][entering] <= epsilon) continue;
            const double ratio = table[i][columns] / table[i][entering];
            if (leaving == m || ratio < best - epsilon || (ratio < best + epsilon && basis[i] < basis[leaving])) {
                leaving = i;
                best = ratio;
            }
        }
        if (leaving == m) break;
        const double pivot = table[leaving][entering];
        for (double& value : table[leaving]) value /= pivot;
        for (size_t i = 0; i < m; i++) {
            if (i == leaving || table[i][entering] == 0) continue;
            const double factor = table[i][entering];
            for (size_t j = 0; j <= columns; j++) table[i][j] -= factor * table[leaving][j];
        }
        basis[leaving] = entering;
    }
    double artificial = 0;
    for (size_t i = 0; i < m; i++) {
        if (basis[i] >= n + m) artificial += table[i][columns];
    }
    return artificial < 1e-6;
}

} // namespace

bool blend_of(const Rgb& shown, const std::vector<ColourRange>& colours, int tolerance) {
    // Weights w_i not negative, adding up to 1, the blend within tolerance of
    // `shown` channel by channel: below it at its low ends, above it at its
    // high ends.
    std::vector<std::vector<double>> rows;
    std::vector<double> limits;
    for (int k = 0; k < 3; k++) {
        const int p = channel(shown, k);
        std::vector<double> low_row, high_row;
        for (const ColourRange& colour : colours) {
            low_row.push_back(colour.low[size_t(k)]);
            high_row.push_back(-colour.high[size_t(k)]);
        }
        rows.push_back(low_row);
        limits.push_back(p + tolerance);
        rows.push_back(high_row);
        limits.push_back(tolerance - p);
    }
    rows.push_back(std::vector<double>(colours.size(), 1.0));
    limits.push_back(1.0);
    rows.push_back(std::vector<double>(colours.size(), -1.0));
    limits.push_back(-1.0);
    return feasible(rows, limits);
}

} // namespace quellmar::test
