// The terminal's own clocks, read through one place so that a test can set them: the wall clock
// (never compared with the service's times) and a monotonic one for how long ago something was.
#pragma once

#include <QDateTime>

#include <chrono>

namespace TerminalClock {

namespace detail {
inline std::chrono::milliseconds &wallShift()
{
    static std::chrono::milliseconds shift{0};
    return shift;
}
inline std::chrono::milliseconds &steadyShift()
{
    static std::chrono::milliseconds shift{0};
    return shift;
}
} // namespace detail

inline QDateTime now()
{
    return QDateTime::currentDateTimeUtc().addMSecs(detail::wallShift().count());
}

inline std::chrono::steady_clock::time_point steady()
{
    return std::chrono::steady_clock::now() + detail::steadyShift();
}

// Sets the wall clock that far from the computer's, and moves the monotonic clock on by `passed`.
inline void setForTests(std::chrono::milliseconds wallAhead, std::chrono::milliseconds passed = {})
{
    detail::wallShift() = wallAhead;
    detail::steadyShift() += passed;
}

} // namespace TerminalClock
