// Helpers for tests that need a user signed in at the service double.
#pragma once

#include "async_wait.h"
#include "service_double.h"

#include <QString>

// A fresh token of the double's user `username` ("trader" has both account types, "realonly" a
// real account only); empty when the login failed.
QString doubleToken(ServiceDouble &serviceDouble,
                    const QString &username = QStringLiteral("trader"));

// Runs a task to its end; false when it did not end within `ms`.
bool finishes(QCoro::Task<> task, int ms = 15000);
