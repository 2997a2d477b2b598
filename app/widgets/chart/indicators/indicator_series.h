// The result shape of every indicator computation: one double per bar, oldest first, with an absent
// entry stored as a quiet NaN. An absent entry therefore costs nothing beyond the plain array, and
// a NaN input (a bar that cannot be computed) is absent in every result it reaches.
//
// The storage is left uninitialised on construction because the computations write every entry
// exactly once; at a million bars a zeroing pass first would cost a third of the work. Do not build
// the library with -ffast-math: it would let the compiler assume that no NaN exists.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

namespace IndicatorSeries {

// std::allocator, except that a vector's own sizing leaves doubles and ints unset.
template <class T> class UninitAllocator : public std::allocator<T> {
public:
    template <class U> struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U> UninitAllocator(const UninitAllocator<U> &) noexcept {}
    template <class U> void construct(U *place) noexcept { ::new (static_cast<void *>(place)) U; }
    template <class U, class... Args> void construct(U *place, Args &&...args)
    {
        ::new (static_cast<void *>(place)) U(std::forward<Args>(args)...);
    }
};

} // namespace IndicatorSeries

// Entries are read with isAbsent(); `Series(n)` holds unset values, `Series(n, absent)` absent
// ones.
using Series = std::vector<double, IndicatorSeries::UninitAllocator<double>>;

namespace IndicatorSeries {

inline constexpr double absent = std::numeric_limits<double>::quiet_NaN();

inline bool isAbsent(double entry)
{
    return std::isnan(entry);
}
inline bool isPresent(double entry)
{
    return !std::isnan(entry);
}

// The index of the first present entry, or the size when there is none.
inline std::size_t firstPresent(const Series &series)
{
    std::size_t i = 0;
    while (i < series.size() && isAbsent(series[i]))
        ++i;
    return i;
}

} // namespace IndicatorSeries
