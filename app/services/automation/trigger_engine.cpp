// The store, the orders of the signed-in account, the three evaluations and the editing operations.
#include "services/automation/trigger_engine.h"

#include "base/diagnostics.h"
#include "base/json_file.h"
#include "base/record_list.h"
#include "base/storage_paths.h"

#include <QPointer>

#include <exception>
#include <limits>

namespace {
const QString triggerWriter = QStringLiteral("TriggerEngine");

void debug(const QString &text)
{
    Diagnostics::debugLine(triggerWriter, text);
}
} // namespace

bool dailyTimeEdge(const std::optional<QString> &hhmm, int hour, int minute,
                   std::optional<qint64> firedEpoch, qint64 now)
{
    if (!hhmm)
        return false;
    const QStringList parts = hhmm->split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    bool hourRead = false;
    bool minuteRead = false;
    const int storedHour = parts.at(0).toInt(&hourRead);
    const int storedMinute = parts.at(1).toInt(&minuteRead);
    if (!hourRead || !minuteRead || storedHour != hour || storedMinute != minute)
        return false;
    // Written so that a stored time far in the past cannot overflow the difference.
    return !firedEpoch || *firedEpoch <= now - 60;
}

bool maCrossEdge(const QString &direction, std::optional<double> previousFast,
                 std::optional<double> previousSlow, std::optional<double> currentFast,
                 std::optional<double> currentSlow)
{
    if (!previousFast || !previousSlow || !currentFast || !currentSlow)
        return false;
    if (direction == QLatin1String("up"))
        return *previousFast <= *previousSlow && *currentFast > *currentSlow;
    return *previousFast >= *previousSlow && *currentFast < *currentSlow;
}

TriggerEngine &TriggerEngine::instance()
{
    // Never destroyed: the engine lives as long as the process and outlasts the application object.
    static auto *engine = new TriggerEngine;
    return *engine;
}

TriggerEngine::TriggerEngine(QString storePath, QObject *parent)
    : QObject(parent), _storePath(std::move(storePath)),
      _clock([] { return QDateTime::currentDateTime(); }),
      _journal([this] { return this->storePath(); })
{
}

// ---- Store ----

QString TriggerEngine::storePath() const
{
    if (!_storePath.isEmpty())
        return _storePath;
    return StoragePaths::file(StoragePaths::Fallback::HomeZoln,
                              QStringLiteral("conditional_orders.json"));
}

void TriggerEngine::load()
{
    _journal.load();
    // Every order that converts is taken; a file of which any part was not taken stays on disk
    // beside the store, so that the next save never replaces the user's orders with fewer of them.
    QList<ConditionalOrder> loaded;
    const RecordList::Read read =
        RecordList::read(storePath(), QStringLiteral("co_orders_unread"), loaded,
                         [](const Json &record) { return ConditionalOrder::fromJson(record); });
    if (read.status != RecordList::Read::Status::Listed) {
        if (!read.whole())
            debug(QStringLiteral("load failed: ") + read.error);
        return;
    }
    _orders = loaded;
    // Killed during its confirmation, an order sent nothing and is armed again; killed once its
    // placement had gone out, it stays fired until the account's orders tell what became of it.
    for (ConditionalOrder &order : _orders)
        if (order.status == TriggerStatus::fired &&
            !_journal.has(order.id, TriggerJournal::Step::place))
            order.status = TriggerStatus::armed;
    for (const QString &id : _journal.ids()) {
        const int index = _indexOf(id);
        if (index < 0 || (_journal.has(id, TriggerJournal::Step::place) &&
                          _orders.at(index).status != TriggerStatus::fired))
            _journal.clear(id);
    }
    debug(QStringLiteral("loaded %1 conditional orders").arg(_orders.size()));
    if (!read.whole())
        debug(QStringLiteral("load failed: ") + read.error);
}

void TriggerEngine::save()
{
    Json list = Json::array();
    for (const ConditionalOrder &order : _orders)
        list.push_back(order.toJson());
    QString error;
    if (!JsonFile::write(storePath(), list, 2, &error))
        debug(QStringLiteral("save failed: ") + error);
}

// ---- Account and orders ----

bool TriggerEngine::hasAccount() const
{
    return accountNumber && !accountNumber->isEmpty();
}

QList<ConditionalOrder> TriggerEngine::orders()
{
    if (!hasAccount())
        return {};
    bool adopted = false;
    for (ConditionalOrder &order : _orders)
        if (!order.ownerAccount) {
            order.ownerAccount = accountNumber;
            adopted = true;
        }
    if (adopted)
        save();
    QList<ConditionalOrder> own;
    for (const ConditionalOrder &order : std::as_const(_orders))
        if (order.ownerAccount == accountNumber)
            own << order;
    return own;
}

std::optional<ConditionalOrder> TriggerEngine::find(const QString &id) const
{
    const int index = _indexOf(id);
    return index < 0 ? std::nullopt : std::optional(_orders.at(index));
}

int TriggerEngine::_indexOf(const QString &id) const
{
    for (int i = 0; i < _orders.size(); ++i)
        if (_orders.at(i).id == id)
            return i;
    return -1;
}

bool TriggerEngine::_ownedArmed(const ConditionalOrder &order, TriggerKind kind) const
{
    return order.kind == kind && order.status == TriggerStatus::armed && hasAccount() &&
           order.ownerAccount == accountNumber;
}

std::optional<double> TriggerEngine::lastBid(const QString &symbol) const
{
    const auto it = _lastBid.constFind(symbol.toUpper());
    return it == _lastBid.constEnd() ? std::nullopt : std::optional(*it);
}

// ---- Evaluation ----
// Orders are walked by index and copied: a due order may start the fire queue, which changes
// statuses (and calls the hooks) before the walk goes on.

void TriggerEngine::onQuotes(const PriceMap &bids)
{
    if (!hasAccount())
        return;
    const qint64 now = nowEpoch();
    for (int i = 0; i < _orders.size(); ++i) {
        const ConditionalOrder order = _orders.at(i);
        if (!_ownedArmed(order, TriggerKind::priceCross))
            continue;
        const QString symbol = order.symbol.toUpper();
        const auto bid = bids.constFind(symbol);
        if (bid == bids.constEnd())
            continue;
        _lastBid.insert(symbol, *bid);
        const bool condition =
            order.direction == QLatin1String("above") ? *bid >= order.target : *bid <= order.target;
        const auto previous = _lastCondition.constFind(order.id);
        const bool known = previous != _lastCondition.constEnd();
        const bool was = known && *previous;
        _lastCondition.insert(order.id, condition);
        // The first look only records: an order already true fires after the bid leaves and
        // comes back.
        if (known && !was && condition)
            _enqueueFire(order, now);
    }
}

void TriggerEngine::checkTimeTriggers()
{
    if (!hasAccount())
        return;
    const QDateTime local = now().toLocalTime();
    const int hour = local.time().hour();
    const int minute = local.time().minute();
    const qint64 now = local.toMSecsSinceEpoch() / 1000;
    for (int i = 0; i < _orders.size(); ++i) {
        const ConditionalOrder order = _orders.at(i);
        if (!_ownedArmed(order, TriggerKind::timeAt))
            continue;
        bool due = false;
        if (order.onceAtEpoch)
            due = !order.firedEpoch && now >= *order.onceAtEpoch;
        else if (order.dailyHHmm)
            due = dailyTimeEdge(order.dailyHHmm, hour, minute, order.firedEpoch, now);
        if (due)
            _enqueueFire(order, now);
    }
}

QCoro::Task<> TriggerEngine::checkIndicatorCrosses()
{
    if (!hasAccount() || !fetchCloses)
        co_return;
    QPointer<TriggerEngine> self(this);
    const qint64 now = nowEpoch();
    const qint64 hourKey = now / 3600;
    const qsizetype storedCount = _orders.size();
    QStringList ids;
    for (const ConditionalOrder &order : std::as_const(_orders))
        if (_ownedArmed(order, TriggerKind::indicatorCross))
            ids << order.id;
    for (const QString &id : std::as_const(ids)) {
        const int index = _indexOf(id);
        if (index < 0 || !_ownedArmed(_orders.at(index), TriggerKind::indicatorCross))
            continue;
        const ConditionalOrder order = _orders.at(index);
        if (order.fastPeriod < 1 || order.slowPeriod < 1 ||
            order.slowPeriod > std::numeric_limits<int>::max() - 3)
            continue;
        const int count = order.slowPeriod + 3;
        ClosesHook hook = fetchCloses;
        if (!hook)
            co_return;
        try {
            QList<double> closes = co_await hook(order.symbol, QStringLiteral("1h"), count);
            if (!self)
                co_return;
            if (_orders.size() != storedCount)
                co_return; // the list changed under the run; the next tick starts afresh
            if (closes.size() < count)
                continue;
            closes.removeLast(); // the candle still forming
            const auto fast = _sma(closes, order.fastPeriod);
            const auto slow = _sma(closes, order.slowPeriod);
            if (_lastMaHour.value(id, -1) == hourKey)
                continue; // judged once per hour, although fetched on every run
            _lastMaHour.insert(id, hourKey);
            const qsizetype n = closes.size();
            if (!maCrossEdge(order.crossDirection, fast.at(n - 2), slow.at(n - 2), fast.at(n - 1),
                             slow.at(n - 1)))
                continue;
            // Paused, removed or handed to another account while the closes came: not due.
            const int current = _indexOf(id);
            if (current >= 0 && _ownedArmed(_orders.at(current), TriggerKind::indicatorCross))
                _enqueueFire(_orders.at(current), now);
        } catch (...) {
            if (!self)
                co_return;
        }
    }
}

QList<std::optional<double>> TriggerEngine::_sma(const QList<double> &values, int period)
{
    QList<std::optional<double>> averages(values.size());
    if (period < 1)
        return averages;
    double sum = 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        sum += values.at(i);
        if (i >= period)
            sum -= values.at(i - period);
        if (i >= period - 1)
            averages[i] = sum / period;
    }
    return averages;
}

// ---- Editing ----

void TriggerEngine::upsert(ConditionalOrder order)
{
    if (!order.ownerAccount)
        order.ownerAccount = hasAccount() ? accountNumber : std::nullopt;
    const int index = _indexOf(order.id);
    if (index >= 0)
        _orders[index] = std::move(order);
    else
        _orders << std::move(order);
    _changed();
}

void TriggerEngine::setStatus(const QString &id, TriggerStatus status)
{
    const int index = _indexOf(id);
    if (index >= 0) {
        ConditionalOrder &order = _orders[index];
        order.status = status;
        if (status == TriggerStatus::armed) {
            // The user's reset is the one way a fired order whose placement was sent fires again.
            if (_journal.has(id, TriggerJournal::Step::place))
                _journal.clear(id);
            _lastCondition.remove(id);
            _lastMaHour.remove(id);
            order.firedEpoch.reset();
            order.lastError.reset();
        }
    }
    _changed();
}

void TriggerEngine::remove(const QString &id)
{
    _orders.removeIf([&id](const ConditionalOrder &order) { return order.id == id; });
    _lastCondition.remove(id);
    _lastMaHour.remove(id);
    _cloudRefused.remove(id);
    _journal.clear(id);
    _changed();
}

void TriggerEngine::_changed()
{
    save();
    if (onChanged)
        onChanged();
}
