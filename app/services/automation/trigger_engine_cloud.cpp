// Keeping in step with the service's conditional-order engine: the body an order is handed over
// with, the actions sent for it, and the merge of the service's records into the local list.
#include "services/automation/trigger_engine.h"

#include "base/diagnostics.h"
#include "base/json_fields.h"
#include "services/trade/trade_api_service.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

void cloudDebug(const QString &text)
{
    Diagnostics::debugLine(QStringLiteral("TriggerEngine"), text);
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// What the service said when it turned a change down: its error, else its message.
QString refusalText(const Json &envelope)
{
    // The first of the two members with a non-empty text wins, so an empty "error" beside the
    // message "Limit reached" gives "Limit reached".
    for (const char *key : {"error", "message"}) {
        const Json *value = JsonFields::find(envelope, key);
        if (value && !JsonText::textOf(*value).isEmpty())
            return JsonText::textOf(*value);
    }
    // An empty text is still a refusal to the callers: _sendAction and deleteFromCloud return it
    // as a set value, distinct from none.
    return {};
}

// An ISO 8601 time of a service record; none when missing, empty or unreadable.
std::optional<QDateTime> isoTime(const Json &record, const char *key)
{
    const std::optional<QString> text = OrderFields::text(record, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    // The time spec follows the text: without a zone it is read as local time, with Z as UTC, with
    // an offset as that offset. _fromCloudMap depends on this for daily times.
    const QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return time.isValid() ? std::optional(time) : std::nullopt;
}

QString twoDigits(int value)
{
    // Pads to two digits with zeros, so 7 gives "07".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Used both to hand an order over and to recognise its copy in _handedOverInDoubt, so the two must
// keep using the same names. Any direction other than "above" or "up" counts as the opposite one,
// as it does in onQuotes and maCrossEdge.
QString conditionType(const ConditionalOrder &order)
{
    switch (order.kind) {
    case TriggerKind::priceCross:
        return order.direction == QLatin1String("above") ? QStringLiteral("price_above")
                                                         : QStringLiteral("price_below");
    case TriggerKind::indicatorCross:
        return order.crossDirection == QLatin1String("up") ? QStringLiteral("ma_cross_up")
                                                           : QStringLiteral("ma_cross_down");
    case TriggerKind::timeAt:
        break;
    }
    return order.dailyHHmm ? QStringLiteral("time_daily") : QStringLiteral("time_once");
}

} // namespace

// Members that do not apply to the order's kind go out as null. _handedOverInDoubt builds this
// body again to compare its trigger_value, so that member must depend on the order alone;
// trigger_time does not, as a daily order takes the date from the clock.
Json TriggerEngine::toCloudBody(const ConditionalOrder &order) const
{
    const bool price = order.kind == TriggerKind::priceCross;
    const bool average = order.kind == TriggerKind::indicatorCross;
    Json triggerTime;
    if (order.kind == TriggerKind::timeAt) {
        // Daily is tested before once, as in conditionType, so that the type and the time sent
        // always describe the same schedule. A daily "09:30" becomes today's local date followed
        // by "T09:30:00"; on the way back only the clock part is used.
        if (order.dailyHHmm)
            triggerTime =
                JsonText::toStd(now().toLocalTime().date().toString(Qt::ISODate) +
                                QLatin1Char('T') + *order.dailyHHmm + QStringLiteral(":00"));
        else if (order.onceAtEpoch)
            triggerTime = JsonText::toStd(QDateTime::fromSecsSinceEpoch(*order.onceAtEpoch)
                                              .toLocalTime()
                                              .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    }
    return Json{{"symbol", JsonText::toStd(order.symbol)},
                {"side", JsonText::toStd(order.side)},
                {"order_type", JsonText::toStd(order.orderType)},
                {"lots", order.lots},
                {"price", JsonText::optional(order.limitPrice)},
                {"stop_price", nullptr},
                {"limit_price", nullptr},
                {"sl", JsonText::optional(order.sl)},
                {"tp", JsonText::optional(order.tp)},
                {"condition_type", JsonText::toStd(conditionType(order))},
                {"trigger_value", price ? Json(order.target) : Json()},
                {"ma_fast", average ? Json(order.fastPeriod) : Json()},
                {"ma_slow", average ? Json(order.slowPeriod) : Json()},
                {"ma_interval", average ? Json("1h") : Json()},
                {"trigger_time", triggerTime},
                {"daily_limit", dailyLimit},
                {"max_fires", 1},
                {"expires_at", nullptr},
                {"label", JsonText::toStd(order.note.isEmpty() ? order.label() : order.note)}};
}

// Ends in one of three ways: the service answers with an id and the order is linked to it; it
// refuses and the journal mark goes; or the outcome is unclear, the mark stays and the service's
// lists are read. True only when the order is known to be held by the service. The order comes by
// value because the caller's copy may be gone after the first wait.
QCoro::Task<bool> TriggerEngine::syncToCloud(ConditionalOrder order, qint64 userId,
                                             QString accountType)
{
    CloudCreateHook hook = cloudCreate;
    if (!hook)
        co_return false;
    // Becomes null when the engine is destroyed during a wait. After each co_await it has to be
    // checked before any member is touched.
    QPointer<TriggerEngine> self(this);
    const QString id = order.id;
    // On disk before the request: until the service's answer is in, the order neither fires
    // here nor counts as local.
    _journal.mark(id, _markFor(TriggerJournal::Step::create, order, userId, accountType));
    // Keeps _keepUnheldLocal, run by a sync that overlaps this request, from clearing the mark:
    // its lists may have been read before the service stored the order.
    _sending.insert(id);
    Json answer;
    try {
        answer = co_await hook(userId, accountType, toCloudBody(order));
    } catch (const std::exception &error) {
        if (!self)
            co_return false;
        // No return here: the answer stays null and is judged below like one that came, since a
        // failed request does not prove that the service has no copy.
        cloudDebug(QStringLiteral("cloud sync failed: ") + errorText(error));
    }
    if (!self)
        co_return false;
    // Has to come before the look-up below, or _keepUnheldLocal would pass over this very order
    // and leave it in doubt.
    _sending.remove(id);
    const ServiceOutcome outcome = TradeApiService::outcomeOf(answer);
    const Json *data = JsonFields::find(answer, "data");
    const Json *cloudId = data && data->is_object() ? JsonFields::find(*data, "id") : nullptr;
    // Success without an id is not enough, because later actions address the order by that id.
    // Such an answer goes on to the look-up.
    if (outcome == ServiceOutcome::done && cloudId && !cloudId->is_null()) {
        // Looked up only now, as the list may have changed during the wait and the order may have
        // been removed.
        const int index = _indexOf(id);
        if (index >= 0) {
            _orders[index].cloudId = JsonText::textOf(*cloudId);
            _orders[index].cloudSynced = true;
        }
        _journal.clear(id);
        _changed();
        co_return true;
    }
    if (outcome == ServiceOutcome::refused) {
        _journal.clear(id); // it stays local and the terminal fires it
        co_return false;
    }
    // A server error or an answer that never came whole: the service may hold it all the same;
    // its list tells.
    cloudDebug(QStringLiteral("cloud sync unanswered, looking the order up"));
    // The merge may find the order's copy through _handedOverInDoubt and link it. If both lists
    // were read and neither has it, the mark is cleared and the order is local.
    co_await syncFromCloud(userId, accountType);
    if (!self)
        co_return false;
    // Read afresh, since the parameter is a copy from before the request. False does not mean
    // refused here: if the lists could not be read, inDoubt still holds for the order.
    const std::optional<ConditionalOrder> now = find(id);
    co_return now && now->cloudSynced;
}

QCoro::Task<std::optional<QString>> TriggerEngine::togglePauseOnCloud(ConditionalOrder order,
                                                                      bool pause, qint64 userId,
                                                                      QString accountType)
{
    // Not a coroutine itself: it passes on _sendAction's task. The order's local status is not
    // changed here; that is done through setStatus or by a later merge.
    return _sendAction(std::move(order), pause ? QStringLiteral("pause") : QStringLiteral("resume"),
                       userId, std::move(accountType), QStringLiteral("cloud toggle failed: "));
}

QCoro::Task<std::optional<QString>> TriggerEngine::resetOnCloud(ConditionalOrder order,
                                                                qint64 userId, QString accountType)
{
    return _sendAction(std::move(order), QStringLiteral("reset"), userId, std::move(accountType),
                       QStringLiteral("cloud reset failed: "));
}

// None means only that no refusal came. It is also the result when there is no hook, the order has
// no service id, the request threw or the engine is gone, so a caller cannot take it as proof that
// the change was applied.
QCoro::Task<std::optional<QString>> TriggerEngine::_sendAction(ConditionalOrder order,
                                                               QString action, qint64 userId,
                                                               QString accountType, QString failure)
{
    CloudUpdateHook hook = cloudUpdate;
    if (!hook || !order.cloudId)
        co_return std::nullopt;
    QPointer<TriggerEngine> self(this);
    const Json body{{"action", JsonText::toStd(action)}};
    try {
        const Json answer = co_await hook(userId, accountType, *order.cloudId, body);
        if (!self)
            co_return std::nullopt;
        // Nothing suspends between here and the last use of this index, so it stays valid; it must
        // not be carried over another co_await.
        const int index = _indexOf(order.id);
        if (index >= 0)
            _orders[index].cloudSynced = true; // in memory; saved with the next change
        if (TradeApiService::succeeded(answer)) {
            _cloudRefused.remove(order.id);
            co_return std::nullopt;
        }
        // The service's copy did not change: the order says so until the next sync.
        const QString message = refusalText(answer);
        // Kept only for an order still in the list, as an entry added after remove() would stay
        // behind until the next sync.
        if (index >= 0)
            _cloudRefused.insert(order.id, message);
        _refused(message);
        co_return message;
    } catch (const std::exception &error) {
        // Uses no member of the engine, which is why this handler needs no check of self.
        cloudDebug(failure + errorText(error));
    }
    co_return std::nullopt;
}

// Takes the service's id instead of an order, so it also works once the local order has been
// removed. It changes nothing in the local list.
QCoro::Task<std::optional<QString>> TriggerEngine::deleteFromCloud(QString cloudId, qint64 userId,
                                                                   QString accountType)
{
    CloudDeleteHook hook = cloudDelete;
    if (!hook)
        co_return std::nullopt;
    QPointer<TriggerEngine> self(this);
    try {
        const Json answer = co_await hook(userId, accountType, cloudId);
        // Both cases answer none: with the engine gone there is nobody to report to, and a success
        // has no refusal text.
        if (!self || TradeApiService::succeeded(answer))
            co_return std::nullopt;
        const QString message = refusalText(answer);
        _refused(message);
        co_return message;
    } catch (const std::exception &error) {
        cloudDebug(QStringLiteral("cloud delete failed: ") + errorText(error));
    }
    co_return std::nullopt;
}

void TriggerEngine::_refused(const QString &message)
{
    if (onCloudRefused)
        onCloudRefused(message);
}

std::optional<QString> TriggerEngine::cloudRefusal(const QString &id) const
{
    const auto it = _cloudRefused.constFind(id);
    return it == _cloudRefused.constEnd() ? std::nullopt : std::optional(*it);
}

QCoro::Task<> TriggerEngine::syncFromCloud(qint64 userId, QString accountType)
{
    if (!hasAccount())
        co_return;
    // Copied because accountNumber may change at any wait below; the whole sync is measured
    // against the account it started for.
    const QString account = *accountNumber;
    QPointer<TriggerEngine> self(this);
    // Without a list hook the placements are still settled, as they are looked up in the account's
    // own orders and not in the service's lists.
    if (cloudList) {
        const bool merged = co_await _syncLists(userId, accountType, account);
        // A list that merely failed to load does not stop here, since _syncLists answers true for
        // it. Only a change of account or a destroyed engine skips the placements.
        if (!self || !merged)
            co_return;
    }
    co_await _settlePlacements(account);
}

// False when the sync was abandoned for another account.
QCoro::Task<bool> TriggerEngine::_syncLists(qint64 userId, QString accountType, QString account)
{
    QPointer<TriggerEngine> self(this);
    const Merge listed = co_await _mergeList(cloudList, userId, accountType,
                                             QStringLiteral("cloud sync from failed: "), account);
    if (!self || listed == Merge::abandoned)
        co_return false;
    if (listed == Merge::merged)
        _cloudRefused.clear(); // the service's word on every active order is in again
    // Starts as merged so that, without a history hook, the active list alone decides whether
    // absent orders are local.
    Merge finished = Merge::merged;
    if (cloudHistory) {
        finished = co_await _mergeList(cloudHistory, userId, accountType,
                                       QStringLiteral("cloud history sync failed: "), account);
        if (!self || finished == Merge::abandoned)
            co_return false;
    }
    // Both lists are needed: an order missing from the active one may already have fired and moved
    // to the history. Taking it for local after a partial read could make the terminal fire it a
    // second time.
    if (listed == Merge::merged && finished == Merge::merged)
        _keepUnheldLocal(account);
    // The merges above change the orders in memory only; this writes them once for both lists and
    // tells the views. It runs after a failed list too.
    _changed();
    co_return true;
}

// Tells apart a list that was read, one that could not be had, and a sync that must stop. Only the
// first allows conclusions from an order's absence.
QCoro::Task<TriggerEngine::Merge> TriggerEngine::_mergeList(CloudListHook hook, qint64 userId,
                                                            QString accountType, QString failure,
                                                            QString account)
{
    QPointer<TriggerEngine> self(this);
    try {
        const Json answer = co_await hook(userId, accountType);
        if (!self)
            co_return Merge::abandoned;
        // Signing out counts as well, since no account differs from the stored one. One check is
        // enough for the whole list, because the loop below never suspends.
        if (accountNumber != account) {
            cloudDebug(QStringLiteral("cloud sync dropped: another account is signed in"));
            co_return Merge::abandoned;
        }
        const Json *data = JsonFields::find(answer, "data");
        // Not the same as an empty array, which counts as merged and means that the service holds
        // nothing in this list.
        if (!data || !data->is_array())
            co_return Merge::failed;
        for (const Json &record : *data) {
            if (!record.is_object())
                continue;
            const QString cloudId = OrderFields::text(record, "id").value_or(QString());
            if (!cloudId.isEmpty())
                _mergeCloudItem(cloudId, record, account);
        }
        co_return Merge::merged;
    } catch (const std::exception &error) {
        if (!self)
            co_return Merge::abandoned;
        // An exception while a record is merged also ends here: the records before it stay merged,
        // but the list counts as failed.
        cloudDebug(failure + errorText(error));
    }
    co_return Merge::failed;
}

void TriggerEngine::_mergeCloudItem(const QString &cloudId, const Json &record,
                                    const QString &account)
{
    // The known link is tried first. Otherwise a record that already belongs to one order could be
    // given to another, still in doubt, with the same symbol and condition. The owner is compared
    // too, so that a sync never touches another account's order.
    for (ConditionalOrder &order : _orders)
        if (order.cloudId == cloudId && order.ownerAccount == account) {
            _updateFromCloud(order, record);
            return;
        }
    // The copy of an order whose hand-over answer was lost: that order is the one it belongs to.
    if (ConditionalOrder *handed = _handedOverInDoubt(record, account)) {
        // With the id set, the next record or sync finds this order by its link. Clearing the mark
        // afterwards ends the doubt, so the order is not matched here again.
        handed->cloudId = cloudId;
        _updateFromCloud(*handed, record);
        _journal.clear(handed->id);
        return;
    }
    // A record that cannot be converted gives none and is skipped without stopping the rest of the
    // list.
    if (std::optional<ConditionalOrder> order = _fromCloudMap(cloudId, record)) {
        order->ownerAccount = account;
        _orders << *order;
    }
}

// The result points into _orders and is valid only until that list changes, so the caller must use
// it at once. When several orders in doubt fit the record, the first in the list is taken.
ConditionalOrder *TriggerEngine::_handedOverInDoubt(const Json &record, const QString &account)
{
    using namespace OrderFields;
    try {
        const QString symbol = text(record, "symbol").value_or(QString()).toUpper();
        const QString condition = text(record, "condition_type").value_or(QString());
        const std::optional<double> value = number(record, "trigger_value");
        for (ConditionalOrder &order : _orders) {
            if (order.ownerAccount != account || order.cloudId ||
                !_journal.has(order.id, TriggerJournal::Step::create) ||
                order.symbol.toUpper() != symbol || conditionType(order) != condition)
                continue;
            const Json sent = toCloudBody(order).at("trigger_value");
            // Orders other than price orders send null, so the record must have no value either.
            // Prices may differ by one part in 1e9, with 1e-9 as the least tolerance: at 2000 that
            // allows 0.000002, at 0.5 it allows 0.000000001.
            const bool sameValue = sent.is_null()
                                       ? !value
                                       : value && std::abs(*value - sent.get<double>()) <=
                                                      1e-9 * std::max(1.0, std::abs(*value));
            if (sameValue)
                return &order;
        }
    } catch (const std::exception &) {
        // a record with a malformed member is no copy of ours
    }
    return nullptr;
}

void TriggerEngine::_keepUnheldLocal(const QString &account)
{
    // Only hand-over marks are cleared; a mark for a placement is left to _settlePlacements.
    // Orders whose request is still under way are passed over, as the service may store them after
    // the lists were read.
    for (const ConditionalOrder &order : std::as_const(_orders))
        if (order.ownerAccount == account && !order.cloudId && !_sending.contains(order.id) &&
            _journal.has(order.id, TriggerJournal::Step::create))
            _journal.clear(order.id); // neither list holds it: the service never took it
}

std::optional<ConditionalOrder> TriggerEngine::_fromCloudMap(const QString &cloudId,
                                                             const Json &record) const
{
    using namespace OrderFields;
    try {
        ConditionalOrder order;
        const QString condition = text(record, "condition_type").value_or(QString());
        // The prefix picks the kind and the full name the direction. A condition with neither
        // prefix is treated as a time order, daily only if it is "time_daily".
        if (condition.startsWith(QLatin1String("price_"))) {
            order.kind = TriggerKind::priceCross;
            order.direction = condition == QLatin1String("price_above") ? QStringLiteral("above")
                                                                        : QStringLiteral("below");
            order.target = number(record, "trigger_value").value_or(0);
        } else if (condition.startsWith(QLatin1String("ma_cross_"))) {
            order.kind = TriggerKind::indicatorCross;
            order.crossDirection = condition == QLatin1String("ma_cross_up")
                                       ? QStringLiteral("up")
                                       : QStringLiteral("down");
            const qint64 fast = wholeNumber(record, "ma_fast").value_or(5);
            const qint64 slow = wholeNumber(record, "ma_slow").value_or(20);
            // Checked before the narrowing to int, which would otherwise change the number: a
            // length of 3000000000 drops the record. Zero and negative lengths pass and are
            // skipped later by checkIndicatorCrosses.
            for (const qint64 length : {fast, slow})
                if (length < std::numeric_limits<int>::min() ||
                    length > std::numeric_limits<int>::max())
                    throw JsonFieldError("ma_fast");
            order.fastPeriod = int(fast);
            order.slowPeriod = int(slow);
        } else {
            order.kind = TriggerKind::timeAt;
            // With a missing or unreadable time neither schedule is set, and checkTimeTriggers
            // never finds such an order due.
            if (const std::optional<QDateTime> at = isoTime(record, "trigger_time")) {
                if (condition == QLatin1String("time_daily")) {
                    // A time without a zone keeps its clock as written, which is the form
                    // toCloudBody sends. One with a zone is turned to UTC first, so 12:30+02:00
                    // gives "10:30".
                    const QTime clock =
                        at->timeSpec() == Qt::LocalTime ? at->time() : at->toUTC().time();
                    order.dailyHHmm =
                        twoDigits(clock.hour()) + QLatin1Char(':') + twoDigits(clock.minute());
                } else {
                    order.onceAtEpoch = at->toSecsSinceEpoch();
                }
            }
        }
        const QString status = text(record, "status").value_or(QString());
        // Any other status, "active" included, leaves the one a new ConditionalOrder starts with.
        if (status == QLatin1String("paused"))
            order.status = TriggerStatus::paused;
        else if (status == QLatin1String("triggered") || status == QLatin1String("done"))
            order.status = TriggerStatus::done;
        // Derived from the service's id, so the same record always gets the same local id: 42
        // becomes "cloud_42".
        order.id = QStringLiteral("cloud_") + cloudId;
        order.symbol = text(record, "symbol").value_or(QString());
        order.side = text(record, "side").value_or(QStringLiteral("buy"));
        order.lots = number(record, "lots").value_or(0.01);
        order.orderType = text(record, "order_type").value_or(QStringLiteral("market"));
        order.limitPrice = number(record, "price");
        order.sl = number(record, "sl");
        order.tp = number(record, "tp");
        order.note = text(record, "label").value_or(QString());
        const std::optional<QDateTime> created = isoTime(record, "created_at");
        order.createdEpoch = created ? created->toSecsSinceEpoch() : nowEpoch();
        // A time that is present but unreadable becomes 0 and not none, so the order still counts
        // as fired and checkTimeTriggers does not find a one-time order due.
        if (JsonFields::find(record, "fired_at")) {
            const std::optional<QDateTime> fired = isoTime(record, "fired_at");
            order.firedEpoch = fired ? fired->toSecsSinceEpoch() : 0;
        }
        order.cloudId = cloudId;
        order.cloudSynced = true;
        order.ownerAccount = accountNumber;
        return order;
    } catch (const std::exception &error) {
        cloudDebug(QStringLiteral("from cloud map failed: ") + errorText(error));
    }
    return std::nullopt;
}

// Takes over only the status and, for a finished order, the firing time; symbol, size and prices
// keep their local values.
void TriggerEngine::_updateFromCloud(ConditionalOrder &order, const Json &record) const
{
    const QString status = OrderFields::text(record, "status").value_or(QString());
    // Only an armed order can be paused from here, so a late "paused" does not undo one that has
    // fired or is done.
    if (status == QLatin1String("paused") && order.status == TriggerStatus::armed) {
        order.status = TriggerStatus::paused;
    } else if ((status == QLatin1String("triggered") || status == QLatin1String("done")) &&
               order.status != TriggerStatus::done) {
        order.status = TriggerStatus::done;
        // A firing time already known locally is kept.
        if (!order.firedEpoch && JsonFields::find(record, "fired_at")) {
            const std::optional<QDateTime> fired = isoTime(record, "fired_at");
            order.firedEpoch = fired ? fired->toSecsSinceEpoch() : 0;
        }
    } else if (status == QLatin1String("active") && order.status == TriggerStatus::paused) {
        // "active" lifts a pause and nothing else: an order that is fired or done here is not
        // armed again by it.
        order.status = TriggerStatus::armed;
    }
    order.cloudSynced = true;
}
