// Opens the service's web pages (registration, forgotten password, deposit and withdrawal) in the
// user's default browser. Only http and https addresses are opened.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class WebBridgeService {
public:
    static QString registerRealUrl();
    static QString forgotPasswordUrl();
    // The web login page under the language's web path ("vi", "en", … "ms"); without one for
    // every other language.
    static QString depositUrlForLang(const QString &languageCode);

    // True when the browser could be started.
    static QCoro::Task<bool> openUrl(QString url);
    static QCoro::Task<bool> openRegister();
    static QCoro::Task<bool> openForgotPassword();
    static QCoro::Task<bool> openDeposit(QString languageCode);
    static QCoro::Task<bool> openWithdraw(QString languageCode);
};
