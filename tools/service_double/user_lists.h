// The double's per-user lists: cloud favourites (symbols) and price alerts.
#pragma once

#include "trade_answer.h"

#include <map>

class UserLists {
public:
    TradeAnswer favorites(qint64 userId) const;
    TradeAnswer addFavorite(qint64 userId, const Json &body);
    TradeAnswer removeFavorite(qint64 userId, const QString &symbol);

    TradeAnswer priceAlerts(qint64 userId) const;
    TradeAnswer createPriceAlert(qint64 userId, const Json &body);
    TradeAnswer updatePriceAlert(qint64 userId, const QString &alertId, const Json &body);
    TradeAnswer deletePriceAlert(qint64 userId, const QString &alertId);

    void reset();

private:
    // The alert's fields from a body; fills `error` and answers false when one is wrong.
    static bool _alertFields(const Json &body, Json &alert, QString *error);
    Json *_alert(qint64 userId, const QString &alertId);

    std::map<qint64, Json> _favorites; // user → [{"symbol", "created_at"}]
    std::map<qint64, Json> _alerts;    // user → [price alert map]
    qint64 _lastAlertId = 0;
};
