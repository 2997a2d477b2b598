// Helpers for tests that need a user signed in at the service double.
#pragma once

#include "async_wait.h"
#include "service_double.h"

#include <QString>

#include <memory>

class LanguageService;
class TempAppData;

// A fresh token of the double's user `username` ("trader" has both account types, "realonly" a
// real account only); empty when the login failed.
QString doubleToken(ServiceDouble &serviceDouble,
                    const QString &username = QStringLiteral("trader"));

// Signs the double's `username` in through a login store of its own, as a demo account with the
// password remembered, and leaves auth.json and sessions.json as the next start finds them; false
// when the login failed. The heartbeat it started is stopped.
bool saveDoubleLogin(const QString &username = QStringLiteral("trader"));

// What a test against the double starts from: an application folder of its own, a started double,
// the English texts and a token of the double's trader. False when the double did not start or
// the trader could not sign in.
bool startDoubleBench(std::unique_ptr<TempAppData> &appData,
                      std::unique_ptr<ServiceDouble> &serviceDouble,
                      std::unique_ptr<LanguageService> &language, QString &token);

// Runs a task to its end; false when it did not end within `ms`.
bool finishes(QCoro::Task<> task, int ms = 15000);
