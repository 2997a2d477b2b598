/*
 * Keeps each user's favourites and price alerts in memory as JSON arrays keyed by user id, and
 * answers requests on them with status codes. Reads go through a lookup that leaves the maps
 * alone, while changes go through one that creates the user's array on first use. Creating and
 * updating an alert share one field check, and alert ids come from a single counter across users.
 */
#include "user_lists.h"

namespace {

// Returns a copy, and an empty array for an unknown user, so a read adds no map entry.
Json listOf(const std::map<qint64, Json> &lists, qint64 userId)
{
    const auto it = lists.find(userId);
    return it == lists.end() ? Json::array() : it->second;
}

Json &listFor(std::map<qint64, Json> &lists, qint64 userId)
{
    Json &list = lists[userId];
    // A new user's entry starts as a default value that is not an array, so it becomes one before
    // callers loop over it or append.
    if (!list.is_array()) list = Json::array();
    return list;
}

} // namespace

void UserLists::reset()
{
    _favorites.clear();
    _alerts.clear();
    // Restarting the ids at 1 is sound only because the alerts are cleared with it.
    _lastAlertId = 0;
}

TradeAnswer UserLists::favorites(qint64 userId) const
{
    return TradeAnswer::ok(listOf(_favorites, userId));
}

TradeAnswer UserLists::addFavorite(qint64 userId, const Json &body)
{
    // Trimming and upper-casing come before the checks, so " eurusd " is stored as "EURUSD" and a
    // later "EurUsd" counts as a duplicate.
    const QString symbol = TradeJson::text(body, "symbol").value_or(QString()).trimmed().toUpper();
    if (symbol.isEmpty() || symbol.size() > 32)
        return TradeAnswer::fail(400, QStringLiteral("invalid symbol"));
    Json &list = listFor(_favorites, userId);
    for (const Json &entry : list)
        if (entry.value("symbol", "") == JsonText::toStd(symbol))
            return TradeAnswer::ok(entry, 200, QStringLiteral("already a favourite"));
    list.push_back(Json{{"symbol", JsonText::toStd(symbol)},
                        {"created_at", JsonText::toStd(TradeJson::nowText())}});
    return TradeAnswer::ok(list.back(), 201);
}

TradeAnswer UserLists::removeFavorite(qint64 userId, const QString &symbol)
{
    Json &list = listFor(_favorites, userId);
    const std::string wanted = JsonText::toStd(symbol.toUpper());
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->value("symbol", "") == wanted) {
            // Erasing invalidates the iterator, so the loop must end here.
            list.erase(it);
            return TradeAnswer::ok(nullptr);
        }
    }
    return TradeAnswer::fail(404, QStringLiteral("not a favourite"));
}

TradeAnswer UserLists::priceAlerts(qint64 userId) const
{
    return TradeAnswer::ok(listOf(_alerts, userId));
}

bool UserLists::_alertFields(const Json &body, Json &alert, QString *error)
{
    const QString symbol = TradeJson::text(body, "symbol").value_or(QString()).trimmed().toUpper();
    const auto target = TradeJson::number(body, "target_price");
    const QString direction = TradeJson::text(body, "direction").value_or(QString());
    if (symbol.isEmpty() || symbol.size() > 32)
        *error = QStringLiteral("invalid symbol");
    else if (!target || !(*target > 0))
        *error = QStringLiteral("invalid target_price");
    else if (direction != QLatin1String("above") && direction != QLatin1String("below"))
        *error = QStringLiteral("direction must be above or below");
    else {
        // Fields are written only once all three have passed, so a refused body leaves `alert` as
        // it was.
        alert["symbol"] = JsonText::toStd(symbol);
        alert["target_price"] = *target;
        alert["direction"] = JsonText::toStd(direction);
        return true;
    }
    return false;
}

TradeAnswer UserLists::createPriceAlert(qint64 userId, const Json &body)
{
    Json alert{{"id", _lastAlertId + 1}};
    QString error;
    if (!_alertFields(body, alert, &error)) return TradeAnswer::fail(400, error);
    // The counter moves only after validation: with it at 4, a bad body uses no id and the next
    // good one gets 5.
    ++_lastAlertId;
    alert["created_at"] = JsonText::toStd(TradeJson::nowText());
    listFor(_alerts, userId).push_back(alert);
    return TradeAnswer::ok(alert, 201, QStringLiteral("alert created"));
}

Json *UserLists::_alert(qint64 userId, const QString &alertId)
{
    bool ok = false;
    const qint64 id = alertId.toLongLong(&ok);
    if (!ok) return nullptr;
    // Only this user's list is searched, so another user's alert id ends as a 404, as does an id
    // that is not a number.
    for (Json &alert : listFor(_alerts, userId))
        if (alert.value("id", qint64(0)) == id) return &alert;
    return nullptr;
}

TradeAnswer UserLists::updatePriceAlert(qint64 userId, const QString &alertId, const Json &body)
{
    Json *alert = _alert(userId, alertId);
    if (!alert) return TradeAnswer::fail(404, QStringLiteral("alert not found"));
    // Working on a copy keeps the id and `created_at`, which the field check does not touch.
    Json changed = *alert;
    QString error;
    if (!_alertFields(body, changed, &error)) return TradeAnswer::fail(400, error);
    *alert = changed;
    return TradeAnswer::ok(*alert, 200, QStringLiteral("alert updated"));
}

TradeAnswer UserLists::deletePriceAlert(qint64 userId, const QString &alertId)
{
    Json *alert = _alert(userId, alertId);
    if (!alert) return TradeAnswer::fail(404, QStringLiteral("alert not found"));
    Json &list = listFor(_alerts, userId);
    // The id is copied out because `alert` points into the list and must not be used after the
    // erase.
    const qint64 id = alert->value("id", qint64(0));
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->value("id", qint64(0)) == id) {
            list.erase(it);
            break;
        }
    return TradeAnswer::ok(nullptr, 200, QStringLiteral("alert deleted"));
}
