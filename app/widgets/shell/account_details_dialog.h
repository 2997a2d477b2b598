// The account details of a login, as the menu bar's account item and the navigator show them: a
// loading dialog while the accounts are read, then the balance and margin figures of the account
// of the login's type.
#pragma once

#include "base/json.h"
#include "services/account/login_snapshot.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// The figures of one trading account, read from an accounts answer.
struct AccountFigures {
    QString error; // set when there is nothing to show: the request failed or held no such account
    double balance = 0;
    double available = 0;
    double frozen = 0;
    QString accountNumber = QStringLiteral("-");
    QString currency = QStringLiteral("USD");

    double equity() const { return available + frozen; }
    QString marginLevel() const; // "300.00%", or "---" without margin in use
};

namespace AccountDetails {

// The accounts read (empty: the trade client's); answers a response envelope.
inline std::function<QCoro::Task<Json>(qint64 userId, QString token)> fetchAccounts;

// The first account of `accountType` ("simulated", "real") in `data`: a list, a map with an
// `accounts` list, or one account map.
AccountFigures figuresFrom(const Json &envelope, const QString &accountType);

// "$" + amount + " " + currency, the amount in its shortest form with a digit after the point.
QString amountText(double amount, const QString &currency);

// How the two owners draw the details.
struct Look {
    QString closeKey = QStringLiteral("close_button");
    int textSize = 12;
};

// Does not wait. The loading dialog closes when the answer arrives, also when `context` has gone
// meanwhile; the details then open only while `context` still exists.
void show(QWidget *context, LoginSnapshot login, const Look &look = {});

} // namespace AccountDetails
