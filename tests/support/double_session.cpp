/*
 * Logs in through the double's ordinary login route, and lets a test block on a task that has no
 * result of its own.
 */
#include "double_session.h"

namespace {
QString passwordOf(const QString &username)
{
    return username == QLatin1String("realonly") ? QStringLiteral("real-pass")
                                                 : QStringLiteral("trader-pass");
}

// Gives a task without a value the result true, so that an empty answer from waitWithin can only
// mean the time ran out.
QCoro::Task<bool> completion(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}
} // namespace

QString doubleToken(ServiceDouble &serviceDouble, const QString &username)
{
    const Json login = serviceDouble.control("POST", QStringLiteral("/api/v1/auth/login"),
                                             {{"username", JsonText::toStd(username)},
                                              {"password", JsonText::toStd(passwordOf(username))}});
    if (!login.is_object() || !login.contains("data"))
        return {};
    return JsonText::textOf(login["data"]["token"]);
}

bool finishes(QCoro::Task<> task, int ms)
{
    return waitWithin(completion(std::move(task)), ms).value_or(false);
}
