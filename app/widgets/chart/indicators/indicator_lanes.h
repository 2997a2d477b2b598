// Doubles worked on side by side for the indicator kernels: `Two` in the two lanes of an SSE2
// register (elsewhere a plain pair computed the same way), `Four` in the four lanes of an AVX
// register where the processor has them. A lane computes what a single double would, operation by
// operation, so the width changes the speed and never a result. Internal to indicator_math_*.cpp.
#pragma once

#include "widgets/chart/indicators/indicator_series.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

// x86-64 has SSE2 throughout; elsewhere the kernels take their plain loops.
#if defined(__SSE2__) || defined(_M_X64)
#define INDICATOR_KERNELS_SSE2 1
#include <emmintrin.h>
#endif
// AVX is asked of the processor at run time. GCC compiles the code for it under a target pragma
// (indicator_kernels.h), so the rest of the program keeps to SSE2.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define INDICATOR_KERNELS_AVX 1
#include <immintrin.h>
#endif

namespace IndicatorKernels {

using IndicatorSeries::absent;

// The lane types' functions for single doubles too, so that a kernel is written once for both.
inline double sqrt(double a)
{
    return std::sqrt(a);
}
inline double atLeastZero(double a)
{
    return std::max(a, 0.0);
}
// `value` where `guard` is not 0, else `otherwise`.
inline double unlessZero(double guard, double value, double otherwise)
{
    return guard != 0 ? value : otherwise;
}

#ifdef INDICATOR_KERNELS_SSE2
class Two {
public:
    static constexpr std::size_t width = 2;

    Two() = default;
    Two(double both) : _v(_mm_set1_pd(both)) {} // implicit: a constant stands in every lane
    explicit Two(__m128d v) : _v(v) {}
    __m128d v() const { return _v; }

    static Two gather(const double *first, std::size_t apart)
    {
        return Two(_mm_loadh_pd(_mm_load_sd(first), first + apart));
    }
    void scatter(double *first, std::size_t apart) const
    {
        _mm_storel_pd(first, _v);
        _mm_storeh_pd(first + apart, _v);
    }
    static Two load(const double *from) { return Two(_mm_loadu_pd(from)); }
    void store(double *to) const { _mm_storeu_pd(to, _v); }
    void stream(double *to) const { _mm_stream_pd(to, _v); } // to aligned to 16 bytes
    // Rows of lanes become columns: lane j of rows[k] moves to lane k of rows[j].
    static void transpose(std::array<Two, 2> &rows)
    {
        const __m128d low = _mm_unpacklo_pd(rows[0]._v, rows[1]._v);
        rows[1] = Two(_mm_unpackhi_pd(rows[0]._v, rows[1]._v));
        rows[0] = Two(low);
    }

private:
    __m128d _v;
};
#else
class Two {
public:
    static constexpr std::size_t width = 2;

    Two() = default;
    Two(double both) : _lanes{both, both} {}
    explicit Two(std::array<double, 2> lanes) : _lanes(lanes) {}
    double operator[](std::size_t lane) const { return _lanes[lane]; }

    static Two gather(const double *first, std::size_t apart)
    {
        return Two({first[0], first[apart]});
    }
    void scatter(double *first, std::size_t apart) const
    {
        first[0] = _lanes[0];
        first[apart] = _lanes[1];
    }
    static Two load(const double *from) { return Two({from[0], from[1]}); }
    void store(double *to) const { scatter(to, 1); }
    void stream(double *to) const { store(to); }
    static void transpose(std::array<Two, 2> &rows)
    {
        std::swap(rows[0]._lanes[1], rows[1]._lanes[0]);
    }

private:
    std::array<double, 2> _lanes;
};
#endif

#ifdef INDICATOR_KERNELS_SSE2
inline Two operator+(Two a, Two b)
{
    return Two(_mm_add_pd(a.v(), b.v()));
}
inline Two operator-(Two a, Two b)
{
    return Two(_mm_sub_pd(a.v(), b.v()));
}
inline Two operator*(Two a, Two b)
{
    return Two(_mm_mul_pd(a.v(), b.v()));
}
inline Two operator/(Two a, Two b)
{
    return Two(_mm_div_pd(a.v(), b.v()));
}
inline Two sqrt(Two a)
{
    return Two(_mm_sqrt_pd(a.v()));
}
// max(0, x) keeps a NaN as std::max(x, 0.0) does
inline Two atLeastZero(Two a)
{
    return Two(_mm_max_pd(_mm_setzero_pd(), a.v()));
}
inline Two unlessZero(Two guard, Two value, Two otherwise)
{
    const __m128d keep = _mm_cmpneq_pd(guard.v(), _mm_setzero_pd());
    return Two(_mm_or_pd(_mm_and_pd(keep, value.v()), _mm_andnot_pd(keep, otherwise.v())));
}
#else
template <class Op> Two eachLane(Two a, Two b, Op op)
{
    return Two({op(a[0], b[0]), op(a[1], b[1])});
}
inline Two operator+(Two a, Two b)
{
    return eachLane(a, b, [](double x, double y) { return x + y; });
}
inline Two operator-(Two a, Two b)
{
    return eachLane(a, b, [](double x, double y) { return x - y; });
}
inline Two operator*(Two a, Two b)
{
    return eachLane(a, b, [](double x, double y) { return x * y; });
}
inline Two operator/(Two a, Two b)
{
    return eachLane(a, b, [](double x, double y) { return x / y; });
}
inline Two sqrt(Two a)
{
    return Two({std::sqrt(a[0]), std::sqrt(a[1])});
}
inline Two atLeastZero(Two a)
{
    return Two({atLeastZero(a[0]), atLeastZero(a[1])});
}
inline Two unlessZero(Two guard, Two value, Two otherwise)
{
    return Two({unlessZero(guard[0], value[0], otherwise[0]),
                unlessZero(guard[1], value[1], otherwise[1])});
}
#endif
inline Two &operator+=(Two &a, Two b)
{
    return a = a + b;
}

#ifdef INDICATOR_KERNELS_AVX
// Whether the processor and the system run AVX.
inline bool hasFourLanes()
{
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}

// Functions defined from here to the pop are compiled for AVX (GCC applies a target pragma to
// definitions at namespace scope and to member functions, not to friends defined in a class).
#pragma GCC push_options
#pragma GCC target("avx")

class Four {
public:
    static constexpr std::size_t width = 4;

    Four() = default;
    Four(double all) : _v(_mm256_set1_pd(all)) {}
    explicit Four(__m256d v) : _v(v) {}
    __m256d v() const { return _v; }

    static Four gather(const double *first, std::size_t apart)
    {
        const __m128d low = _mm_loadh_pd(_mm_load_sd(first), first + apart);
        const __m128d high = _mm_loadh_pd(_mm_load_sd(first + 2 * apart), first + 3 * apart);
        return Four(_mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1));
    }
    void scatter(double *first, std::size_t apart) const
    {
        const __m128d low = _mm256_castpd256_pd128(_v), high = _mm256_extractf128_pd(_v, 1);
        _mm_storel_pd(first, low);
        _mm_storeh_pd(first + apart, low);
        _mm_storel_pd(first + 2 * apart, high);
        _mm_storeh_pd(first + 3 * apart, high);
    }
    static Four load(const double *from) { return Four(_mm256_loadu_pd(from)); }
    void store(double *to) const { _mm256_storeu_pd(to, _v); }
    void stream(double *to) const { _mm256_stream_pd(to, _v); } // to aligned to 32 bytes
    // Rows of lanes become columns: lane j of rows[k] moves to lane k of rows[j].
    static void transpose(std::array<Four, 4> &rows)
    {
        const __m256d even01 = _mm256_unpacklo_pd(rows[0]._v, rows[1]._v);
        const __m256d odd01 = _mm256_unpackhi_pd(rows[0]._v, rows[1]._v);
        const __m256d even23 = _mm256_unpacklo_pd(rows[2]._v, rows[3]._v);
        const __m256d odd23 = _mm256_unpackhi_pd(rows[2]._v, rows[3]._v);
        rows[0] = Four(_mm256_permute2f128_pd(even01, even23, 0x20));
        rows[1] = Four(_mm256_permute2f128_pd(odd01, odd23, 0x20));
        rows[2] = Four(_mm256_permute2f128_pd(even01, even23, 0x31));
        rows[3] = Four(_mm256_permute2f128_pd(odd01, odd23, 0x31));
    }

private:
    __m256d _v;
};

inline Four operator+(Four a, Four b)
{
    return Four(_mm256_add_pd(a.v(), b.v()));
}
inline Four operator-(Four a, Four b)
{
    return Four(_mm256_sub_pd(a.v(), b.v()));
}
inline Four operator*(Four a, Four b)
{
    return Four(_mm256_mul_pd(a.v(), b.v()));
}
inline Four operator/(Four a, Four b)
{
    return Four(_mm256_div_pd(a.v(), b.v()));
}
inline Four &operator+=(Four &a, Four b)
{
    return a = a + b;
}
inline Four sqrt(Four a)
{
    return Four(_mm256_sqrt_pd(a.v()));
}
inline Four atLeastZero(Four a)
{
    return Four(_mm256_max_pd(_mm256_setzero_pd(), a.v()));
}
inline Four unlessZero(Four guard, Four value, Four otherwise)
{
    // and, andnot and or: GCC takes a blendv apart into a branch per lane
    const __m256d keep = _mm256_cmp_pd(guard.v(), _mm256_setzero_pd(), _CMP_NEQ_UQ);
    return Four(
        _mm256_or_pd(_mm256_and_pd(keep, value.v()), _mm256_andnot_pd(keep, otherwise.v())));
}

#pragma GCC pop_options
#endif

} // namespace IndicatorKernels
