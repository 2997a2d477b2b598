/*
 * Composes the addresses of the service's web pages on the host that ServiceAddresses gives, and
 * starts the browser on them. The page-specific openers build an address and await openUrl, whose
 * result they pass on unchanged. openUrl holds the scheme check and the failure messages, so a new
 * page needs no more than an address. On Windows the launch runs on a worker thread, elsewhere it
 * is a direct Qt call.
 */
#include "services/desktop/web_bridge_service.h"

#include "base/service_addresses.h"

#include <QDebug>
#include <QSet>
#include <QUrl>

#ifdef Q_OS_WIN
#include "services/desktop/win32/shell_open.h"

#include <QtConcurrent>
#else
#include <QDesktopServices>
#endif

namespace {

// It brings its own "?", so the page paths in front of it must not carry a query already.
const QString sourceQuery = QStringLiteral("?source=windows_zoln");

void reportFailure(const QString &error)
{
    qDebug().noquote() << QStringLiteral("WebBridge打开浏览器失败: ") + error;
}

} // namespace

QString WebBridgeService::registerRealUrl()
{
    return ServiceAddresses::webHost() + QStringLiteral("/register.html") + sourceQuery;
}

QString WebBridgeService::forgotPasswordUrl()
{
    return ServiceAddresses::webHost() + QStringLiteral("/forgot-password.html") + sourceQuery;
}

QString WebBridgeService::depositUrlForLang(const QString &languageCode)
{
    static const QSet<QString> webLanguages{
        QStringLiteral("vi"), QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("pt"),
        QStringLiteral("ar"), QStringLiteral("th"), QStringLiteral("id"), QStringLiteral("ja"),
        QStringLiteral("ko"), QStringLiteral("ms")};
    // The comparison needs the exact code in lower case: "PT" gives "/pt/login.html", while "zh"
    // or "pt-BR" is not in the set and gives "/login.html".
    const QString code = languageCode.toLower();
    const QString path = webLanguages.contains(code) ? QLatin1Char('/') + code : QString();
    return ServiceAddresses::webHost() + path + QStringLiteral("/login.html") + sourceQuery;
}

// The address is taken by value, so the coroutine owns its copy and the caller's string may go
// away while the launch is awaited.
QCoro::Task<bool> WebBridgeService::openUrl(QString url)
{
    // The opener hands its argument to the system's protocol handler, which would also start a
    // local program or file: only web addresses go through.
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() ||
        (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http"))) {
        reportFailure(QStringLiteral("not a web address: ") + url);
        co_return false;
    }
#ifdef Q_OS_WIN
    // The opener waits up to 30 s for the handler: off the UI thread.
    const std::wstring target = address.toString(QUrl::FullyEncoded).toStdWString();
    // Named before the wait: GCC 12 destroys a lambda temporary of a co_await's full-expression
    // twice.
    const auto openBrowser = [target] { return Win32Shell::openInBrowser(target); };
    const Win32Shell::Run run = co_await QtConcurrent::run(openBrowser);
    // What counts is that the helper process started. Its exit code is not looked at, so true does
    // not prove that a page was shown.
    if (!run.started) {
        reportFailure(QStringLiteral("system error %1").arg(run.error));
        co_return false;
    }
    co_return true;
#else
    if (!QDesktopServices::openUrl(address)) {
        reportFailure(QStringLiteral("no browser could be started"));
        co_return false;
    }
    co_return true;
#endif
}

QCoro::Task<bool> WebBridgeService::openRegister()
{
    co_return co_await openUrl(registerRealUrl());
}

QCoro::Task<bool> WebBridgeService::openForgotPassword()
{
    co_return co_await openUrl(forgotPasswordUrl());
}

QCoro::Task<bool> WebBridgeService::openDeposit(QString languageCode)
{
    co_return co_await openUrl(depositUrlForLang(languageCode));
}

// Withdrawal leads to the same login address as the deposit.
QCoro::Task<bool> WebBridgeService::openWithdraw(QString languageCode)
{
    co_return co_await openUrl(depositUrlForLang(languageCode));
}
