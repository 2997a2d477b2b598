// Waiting for a coroutine in a test, with a deadline: the event loop runs until the task ends or
// the time is up.
#pragma once

#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace detail {
inline QCoro::Task<bool> ended(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

template <typename T>
QCoro::Task<> storeResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> result,
                          std::shared_ptr<bool> done)
{
    *result = co_await std::move(task);
    *done = true;
}
} // namespace detail

// The task's result, or none when it did not end within `ms`.
template <typename T> std::optional<T> waitWithin(QCoro::Task<T> task, int ms = 10000)
{
    auto result = std::make_shared<std::optional<T>>();
    auto done = std::make_shared<bool>(false);
    auto runner = detail::storeResult(std::move(task), result, done);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (*done)
            loop.quit();
    });
    deadline.start(ms);
    poll.start(5);
    if (!*done)
        loop.exec();
    return *result;
}

// A task without a result: true when it ended within `ms`.
inline bool waitWithin(QCoro::Task<> task, int ms = 10000)
{
    return waitWithin(detail::ended(std::move(task)), ms).value_or(false);
}
