/*
 * Signs users in at the service double in two ways: a plain request that yields a token, and the
 * application's own login store, which leaves its files behind. The bench start uses the first,
 * once the double is running.
 */
#include "double_session.h"

#include "services/account/auth_service.h"
#include "services/account/heartbeat_service.h"
#include "services/desktop/language_service.h"
#include "test_env.h"

#include <QSignalSpy>

namespace {
QString passwordOf(const QString &username)
{
    return username == QLatin1String("realonly") ? QStringLiteral("real-pass")
                                                 : QStringLiteral("trader-pass");
}

// Gives the task a value, so that an empty result of the wait can only mean the time ran out.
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
    // Without a usable answer there is no object to look into, so this check comes before the
    // token is read.
    if (!login.is_object() || !login.contains("data"))
        return {};
    return JsonText::textOf(login["data"]["token"]);
}

bool saveDoubleLogin(const QString &username)
{
    bool saved = false;
    {
        AuthService store;
        QSignalSpy restored(&store, &AuthService::restored);
        // The store may have finished restoring before the spy could see the signal, so its state
        // is asked first.
        if (store.isRestored() || restored.wait(10000)) {
            const auto answer =
                waitWithin(store.login(username, passwordOf(username), true, true), 15000);
            // An empty outer value is a timeout; a login that ended counts as successful when its
            // own result tests false.
            saved = answer && !*answer;
        }
    }
    // The heartbeat is a singleton and outlives the store, so it is stopped on every path, after a
    // failed login too.
    HeartbeatService::instance().stop();
    return saved;
}

bool startDoubleBench(std::unique_ptr<TempAppData> &appData,
                      std::unique_ptr<ServiceDouble> &serviceDouble,
                      std::unique_ptr<LanguageService> &language, QString &token)
{
    // The folder first: the language service reads its choice from it.
    appData = std::make_unique<TempAppData>();
    serviceDouble = std::make_unique<ServiceDouble>();
    if (!serviceDouble->start())
        return false;
    language = std::make_unique<LanguageService>();
    language->setLocale(QStringLiteral("en"));
    token = doubleToken(*serviceDouble);
    return !token.isEmpty();
}

bool finishes(QCoro::Task<> task, int ms)
{
    return waitWithin(completion(std::move(task)), ms).value_or(false);
}
