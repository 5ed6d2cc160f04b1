// Float-to-integer conversions called by generated code. The host's own
// conversions give an "integer indefinite" value for NaN and out-of-range
// inputs; these saturate instead and give 0 for NaN.

#include <cmath>
#include <limits>

#include "N64Morvex/live_generator.h"

namespace N64Morvex {
namespace {

template <typename Int>
Int saturate(double integral) {
    if (std::isnan(integral)) {
        return 0;
    }
    // The limits as doubles: the maximum rounds up to 2^31 or 2^63.
    if (integral >= -double(std::numeric_limits<Int>::min())) {
        return std::numeric_limits<Int>::max();
    }
    if (integral <= double(std::numeric_limits<Int>::min())) {
        return std::numeric_limits<Int>::min();
    }
    return Int(integral);
}

// Nearest, ties to even, whatever the current rounding mode: what the
// VR4300's round.w and round.l do (2.5 gives 2, -1.5 gives -2).
double round_even(double value) { return ::roundeven(value); }

} // namespace

int64_t do_cvt_w_s(float value) { return saturate<int64_t>(std::nearbyint(double(value))); }
int64_t do_cvt_l_s(float value) { return saturate<int64_t>(std::nearbyint(double(value))); }
int64_t do_cvt_w_d(double value) { return saturate<int64_t>(std::nearbyint(value)); }
int64_t do_cvt_l_d(double value) { return saturate<int64_t>(std::nearbyint(value)); }
int64_t do_round_w_s(float value) { return saturate<int64_t>(round_even(double(value))); }
int64_t do_round_l_s(float value) { return saturate<int64_t>(round_even(double(value))); }
int64_t do_round_w_d(double value) { return saturate<int64_t>(round_even(value)); }
int64_t do_round_l_d(double value) { return saturate<int64_t>(round_even(value)); }
int32_t do_ceil_w_s(float value) { return saturate<int32_t>(std::ceil(double(value))); }
int32_t do_ceil_w_d(double value) { return saturate<int32_t>(std::ceil(value)); }
int64_t do_ceil_l_s(float value) { return saturate<int64_t>(std::ceil(double(value))); }
int64_t do_ceil_l_d(double value) { return saturate<int64_t>(std::ceil(value)); }
int32_t do_floor_w_s(float value) { return saturate<int32_t>(std::floor(double(value))); }
int32_t do_floor_w_d(double value) { return saturate<int32_t>(std::floor(value)); }
int64_t do_floor_l_s(float value) { return saturate<int64_t>(std::floor(double(value))); }
int64_t do_floor_l_d(double value) { return saturate<int64_t>(std::floor(value)); }

} // namespace N64Morvex
