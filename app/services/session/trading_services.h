// The requests that the market views (quote list, order dialog, navigator, signal-follow dialog)
// make of the login store, the market-data client and the trade client, as one set of replaceable
// procedures. The application's set reaches the real services; a test may install another.
#pragma once

#include "base/json.h"
#include "services/account/login_snapshot.h"
#include "services/trade/order_lookup.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ShellSession;

// Announces every change of the current login (sign-in, sign-out, a switch of account).
class TradingLoginNotifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};

struct TradingServices {
    LoginSource login;

    // Market data; none when the request failed.
    std::function<QCoro::Task<Json>()> products; // a list; empty on failure
    std::function<QCoro::Task<std::optional<Json>>()> marketPrices;
    std::function<QCoro::Task<std::optional<Json>>(QString symbol)> singlePrice;
    std::function<int(const QString &symbol)> digits;
    std::function<double(const QString &symbol)> basePrice;

    // Trade API; each answers the response envelope.
    std::function<QCoro::Task<Json>(QString symbol, QString side, QString accountType,
                                    QString token, std::optional<qint64> userId, double lots)>
        previewMargin;
    std::function<QCoro::Task<Json>(Json body, QString token)> createOrder;
    // The account's order ids to send a create with (TradeApiService::knownOrderIds).
    std::function<QCoro::Task<std::optional<QSet<QString>>>(qint64 userId, QString accountType,
                                                            QString token)>
        knownOrderIds;
    // The cloud favourites: the symbols (empty on failure), and adding (true) or removing one,
    // answering whether the service reported success.
    std::function<QCoro::Task<QStringList>(qint64 userId, QString token)> favorites;
    std::function<QCoro::Task<bool>(qint64 userId, QString symbol, QString token, bool add)>
        changeFavorite;
    // Takes the account's display time zone from the service.
    std::function<QCoro::Task<>(qint64 userId, QString token)> syncTimezone;

    // The process-wide set the views use.
    static TradingServices &current();
    static TradingLoginNotifier &loginNotifier();
    // Makes current() reach the application's services, with the login read from `session`.
    static void useApplicationServices(const ShellSession &session);
    // The gateway's entry for one symbol out of the whole price map; none without one.
    QCoro::Task<std::optional<Json>> marketPrice(QString symbol) const;
};
