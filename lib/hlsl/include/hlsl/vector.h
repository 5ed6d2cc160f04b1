/*
 * Defines vec for 2, 3 and 4 lanes of any 32-bit lane type, with lanes indexed in place, and
 * lane-wise arithmetic generated for every lane count by one macro. Reductions and geometry (dot,
 * cross, length, normalize) and min, max, abs and lerp build on those lanes; length, normalize,
 * abs and lerp accept float lanes only.
 */
#pragma once
// HLSL-style small vectors for the renderer's CPU-side math. Plain aggregates of
// 32-bit lanes with no padding, so float3 is 12 bytes and arrays of them can be
// shared with shaders as they are.

#include <cmath>
#include <cstdint>

namespace hlsl {

// Only the 2, 3 and 4 lane specialisations are defined, so any other N fails to compile.
template <typename T, int N>
struct vec;

template <typename T>
struct vec<T, 2> {
    T x{}, y{};
    constexpr vec() = default;
    constexpr vec(T x_, T y_) : x(x_), y(y_) {}
    // Explicit, so a scalar becomes a vector only when written out: float3(0.5f) is (0.5, 0.5,
    // 0.5).
    constexpr explicit vec(T s) : x(s), y(s) {}
    // Indexes from &x, which relies on the lanes sitting contiguously with no padding, as the
    // static asserts below check; i must be 0 to N-1, with no bounds check.
    constexpr T& operator[](int i) { return (&x)[i]; }
    constexpr const T& operator[](int i) const { return (&x)[i]; }
};

template <typename T>
struct vec<T, 3> {
    T x{}, y{}, z{};
    constexpr vec() = default;
    constexpr vec(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
    constexpr explicit vec(T s) : x(s), y(s), z(s) {}
    constexpr vec<T, 2> xy() const { return {x, y}; }
    constexpr T& operator[](int i) { return (&x)[i]; }
    constexpr const T& operator[](int i) const { return (&x)[i]; }
};

template <typename T>
struct vec<T, 4> {
    T x{}, y{}, z{}, w{};
    constexpr vec() = default;
    constexpr vec(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Widens a float3 with a w lane; under matrix.h's row-vector convention, w 1 makes a point
    // that picks up row 3's translation and w 0 a direction that does not.
    constexpr vec(const vec<T, 3>& v, T w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    constexpr explicit vec(T s) : x(s), y(s), z(s), w(s) {}
    constexpr vec<T, 3> xyz() const { return {x, y, z}; }
    constexpr vec<T, 2> xy() const { return {x, y}; }
    constexpr T& operator[](int i) { return (&x)[i]; }
    constexpr const T& operator[](int i) const { return (&x)[i]; }
};

using float2 = vec<float, 2>;
using float3 = vec<float, 3>;
using float4 = vec<float, 4>;
using int2 = vec<int32_t, 2>;
using int3 = vec<int32_t, 3>;
using int4 = vec<int32_t, 4>;
using uint2 = vec<uint32_t, 2>;
using uint3 = vec<uint32_t, 3>;
using uint4 = vec<uint32_t, 4>;

static_assert(sizeof(float2) == 8 && sizeof(float3) == 12 && sizeof(float4) == 16);
static_assert(sizeof(uint2) == 8 && sizeof(int4) == 16);

// Lane-wise operators. Each lane is computed on its own in lane order, so the
// results are the same single-precision values scalar code would give.
#define HLSL_LANEWISE(op)                                                                                              \
    template <typename T, int N>                                                                                       \
    constexpr vec<T, N> operator op(const vec<T, N>& a, const vec<T, N>& b) {                                          \
        vec<T, N> r;                                                                                                   \
        for (int i = 0; i < N; i++) r[i] = a[i] op b[i];                                                               \
        return r;                                                                                                      \
    }                                                                                                                  \
    template <typename T, int N>                                                                                       \
    constexpr vec<T, N> operator op(const vec<T, N>& a, T s) {                                                         \
        vec<T, N> r;                                                                                                   \
        for (int i = 0; i < N; i++) r[i] = a[i] op s;                                                                  \
        return r;                                                                                                      \
    }                                                                                                                  \
    template <typename T, int N>                                                                                       \
    constexpr vec<T, N> operator op(T s, const vec<T, N>& a) {                                                         \
        vec<T, N> r;                                                                                                   \
        for (int i = 0; i < N; i++) r[i] = s op a[i];                                                                  \
        return r;                                                                                                      \
    }                                                                                                                  \
    template <typename T, int N>                                                                                       \
    constexpr vec<T, N>& operator op##=(vec<T, N>& a, const vec<T, N>& b) {                                            \
        for (int i = 0; i < N; i++) a[i] = a[i] op b[i];                                                               \
        return a;                                                                                                      \
    }                                                                                                                  \
    template <typename T, int N>                                                                                       \
    constexpr vec<T, N>& operator op##=(vec<T, N>& a, T s) {                                                           \
        for (int i = 0; i < N; i++) a[i] = a[i] op s;                                                                  \
        return a;                                                                                                      \
    }
// Each operator comes in vector-vector, vector-scalar, scalar-vector and two compound forms. The
// scalar must already be the lane type: float3 * 2 does not compile, because T deduces as float
// from the vector and int from the scalar.
HLSL_LANEWISE(+)
HLSL_LANEWISE(-)
HLSL_LANEWISE(*)
HLSL_LANEWISE(/)
#undef HLSL_LANEWISE

template <typename T, int N>
constexpr vec<T, N> operator-(const vec<T, N>& a) {
    vec<T, N> r;
    for (int i = 0; i < N; i++) r[i] = -a[i];
    return r;
}

template <typename T, int N>
constexpr bool operator==(const vec<T, N>& a, const vec<T, N>& b) {
    // Exact per-lane comparison, so a vector with a NaN lane is not equal to itself, and -0 equals
    // +0.
    for (int i = 0; i < N; i++) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

template <typename T, int N>
constexpr T dot(const vec<T, N>& a, const vec<T, N>& b) {
    // Lanes are summed in a fixed order from lane 0; dot((1,2,3), (4,5,6)) is 4 + 10 + 18 = 32.
    T r = a[0] * b[0];
    for (int i = 1; i < N; i++) r += a[i] * b[i];
    return r;
}

template <typename T>
constexpr vec<T, 3> cross(const vec<T, 3>& a, const vec<T, 3>& b) {
    // Right-handed: cross((1,0,0), (0,1,0)) is (0, 0, 1).
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

template <int N>
inline float length(const vec<float, N>& v) {
    return std::sqrt(dot(v, v));
}

template <int N>
inline vec<float, N> normalize(const vec<float, N>& v) {
    // A zero vector gives NaN in every lane (0 / 0).
    return v / length(v);
}

template <typename T, int N>
constexpr vec<T, N> min(const vec<T, N>& a, const vec<T, N>& b) {
    vec<T, N> r;
    // A lane of b is taken only when it strictly wins, so ties and a NaN in b give a's lane, while
    // a NaN in a is kept; max below behaves the same way.
    for (int i = 0; i < N; i++) r[i] = b[i] < a[i] ? b[i] : a[i];
    return r;
}

template <typename T, int N>
constexpr vec<T, N> max(const vec<T, N>& a, const vec<T, N>& b) {
    vec<T, N> r;
    for (int i = 0; i < N; i++) r[i] = a[i] < b[i] ? b[i] : a[i];
    return r;
}

template <int N>
inline vec<float, N> abs(const vec<float, N>& v) {
    vec<float, N> r;
    for (int i = 0; i < N; i++) r[i] = std::fabs(v[i]);
    return r;
}

// a + (b - a) * t per lane, rounded once (fused), as HLSL's lerp is on GPUs.
template <int N>
inline vec<float, N> lerp(const vec<float, N>& a, const vec<float, N>& b, float t) {
    vec<float, N> r;
    // t is not clamped: values outside 0 to 1 extrapolate. E.g. a 2, b 6, t 0.25 gives 4 * 0.25 +
    // 2 = 3.
    for (int i = 0; i < N; i++) r[i] = std::fma(b[i] - a[i], t, a[i]);
    return r;
}

// Same formula for a single float, so scalar and vector results agree lane for lane.
inline float lerp(float a, float b, float t) { return std::fma(b - a, t, a); }

} // namespace hlsl
