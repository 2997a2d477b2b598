// The layer orders on their way: their marks on disk, the lookup on the account of those whose
// answer never came, which adopts the order the service holds or fails the layer, and the first
// orders of a new grid that a run ended before sending.
#include "services/automation/grid_engine.h"

#include <QDebug>
#include <QPointer>
#include <QSet>

#include <algorithm>

qsizetype GridEngine::_markAt(const QString &sessionId, qsizetype index) const
{
    for (qsizetype i = 0; i < _placing.size(); ++i)
        if (_placing.at(i).isOf(sessionId, index))
            return i;
    return -1;
}

qsizetype GridEngine::placementsInFlight(const QString &sessionId) const
{
    const QString owner = _accountNumber.value_or(QString());
    return std::count_if(_placing.begin(), _placing.end(), [&](const GridPlacement &mark) {
        return mark.sessionId == sessionId && mark.owner == owner;
    });
}

bool GridEngine::layerInDoubt(const QString &sessionId, qsizetype index) const
{
    const qsizetype mark = _markAt(sessionId, index);
    if (mark >= 0)
        return !_placing.at(mark).awaitingAnswer;
    for (const SessionPtr &session : _sessions)
        if (session->id == sessionId && index < session->gridLayers.size()) {
            const auto &orderId = session->gridLayers.at(index).orderId;
            return orderId && _ending.contains(*orderId);
        }
    return false;
}

bool GridEngine::_awaitsLookUp(const QString &owner) const
{
    return std::any_of(_placing.begin(), _placing.end(), [&](const GridPlacement &mark) {
        return !mark.awaitingAnswer && mark.owner == owner;
    });
}

void GridEngine::_writePlacements()
{
    _journal.save(_placing + _planned);
}

void GridEngine::_dropPlanned(const QString &sessionId, std::optional<qsizetype> index)
{
    _planned.removeIf([&](const GridPlacement &mark) {
        return mark.sessionId == sessionId && (!index || mark.index == *index);
    });
}

void GridEngine::noteListed(const QString &account, const Json &orders)
{
    if (!orders.is_array())
        return;
    QHash<QString, Json> &listed = _listed[account];
    for (const Json &order : orders)
        if (const auto id = order.is_object() ? GridJson::text(order, "id") : std::nullopt;
            id && !id->isEmpty())
            listed.insert(*id, order);
}

QCoro::Task<> GridEngine::lookUpPlacements()
{
    const Work work = _work();
    QPointer<GridEngine> self(this);
    co_await _lookUpPlacements(work);
    if (self)
        co_await _placePlanned(work);
}

QCoro::Task<> GridEngine::_lookUpPlacements(Work work)
{
    if (!fetchOrders || !_owns(work) || !_awaitsLookUp(work.owner))
        co_return;
    QPointer<GridEngine> self(this);
    const quint64 began = _step();
    const std::optional<Json> orders = co_await _readOrders(QStringLiteral("orders on their way"));
    if (self && orders)
        co_await _settlePlacements(*orders, began, work);
}

// Every mark of the account whose answer was found lost before the read of `orders` began is
// settled against them; an adopted pending order of a session that may no longer trade is
// cancelled again. A list read earlier may not show an order the service took after it.
QCoro::Task<> GridEngine::_settlePlacements(Json orders, quint64 readBegan, Work work)
{
    if (!_owns(work) || !_awaitsLookUp(work.owner))
        co_return;
    struct Stray {
        SessionPtr session;
        qsizetype index;
        QString orderId;
    };
    QList<Stray> strays;
    for (qsizetype m = 0; m < _placing.size();) {
        const GridPlacement mark = _placing.at(m);
        if (mark.awaitingAnswer || mark.owner != work.owner || mark.lostAt >= readBegan) {
            ++m;
            continue;
        }
        _placing.removeAt(m);
        SessionPtr session;
        for (const SessionPtr &held : std::as_const(_sessions))
            if (held->id == mark.sessionId && held->ownerAccount == mark.owner)
                session = held;
        if (!session || mark.index >= session->gridLayers.size()) {
            qDebug().noquote() << "[GridEngine] order on its way for a gone layer: " +
                                      mark.sessionId + " #" + QString::number(mark.index);
            continue;
        }
        GridLayer &layer = session->gridLayers[mark.index];
        if (layer.orderId != mark.replaces)
            continue; // its answer was stored, only the mark was not cleared
        if (!_adopt(layer, mark, orders)) {
            layer.status = GridLayerStatus::error;
            layer.error = layer.error.value_or(QStringLiteral("place_failed"));
        } else if (layer.status == GridLayerStatus::pending && !_mayPlace(session, work)) {
            strays.append({session, qsizetype(mark.index), *layer.orderId});
        }
    }
    save();
    _writePlacements();
    QPointer<GridEngine> self(this);
    for (const Stray &stray : strays) {
        co_await _takeBackStray(stray.session, stray.index, stray.orderId, work);
        if (!self)
            co_return;
    }
}

// A new grid's layers that a run ended before ordering are ordered once, when the orders that run
// sent are all settled; those of a session that may no longer trade stay idle.
QCoro::Task<> GridEngine::_placePlanned(Work work)
{
    QPointer<GridEngine> self(this);
    bool placed = false;
    while (_owns(work) && !_awaitsLookUp(work.owner)) {
        // Taken off the list before the wait, so that no other look-up orders it too.
        const auto next =
            std::find_if(_planned.begin(), _planned.end(), [&](const GridPlacement &mark) {
                return !mark.awaitingAnswer && mark.owner == work.owner;
            });
        if (next == _planned.end())
            break;
        const GridPlacement mark = *next;
        _planned.erase(next);
        SessionPtr session;
        for (const SessionPtr &held : std::as_const(_sessions))
            if (held->id == mark.sessionId && held->ownerAccount == mark.owner)
                session = held;
        const bool unsent = session && mark.index < session->gridLayers.size() &&
                            session->gridLayers.at(mark.index).status == GridLayerStatus::idle &&
                            !session->gridLayers.at(mark.index).orderId;
        if (unsent && _mayPlace(session, work)) {
            // Its mark on the way replaces the planned one in the same write.
            co_await _placeLayer(session, mark.index, work);
            if (!self)
                co_return;
            placed = true;
        }
        _writePlacements();
    }
    if (placed)
        save();
}

// The first order that matches the mark and that no other layer follows becomes the layer's.
bool GridEngine::_adopt(GridLayer &layer, const GridPlacement &mark, const Json &orders)
{
    QSet<QString> followed;
    for (const SessionPtr &session : std::as_const(_sessions))
        for (const GridLayer &other : session->gridLayers)
            if (other.orderId && &other != &layer)
                followed.insert(*other.orderId);
    for (const Json &order : orders) {
        if (!mark.matches(order))
            continue;
        const QString id = GridJson::text(order, "id").value_or(QString());
        if (id.isEmpty() || followed.contains(id))
            continue;
        layer.orderId = id;
        layer.orderNumber = GridJson::text(order, "order_number");
        layer.error.reset();
        if (GridJson::text(order, "status") == QStringLiteral("pending")) {
            layer.status = GridLayerStatus::pending;
        } else { // filled while nobody looked: the fill price, else the order's
            layer.status = GridLayerStatus::open;
            for (const char *key : {"price", "open_price"})
                if (const auto it = order.find(key); it != order.end() && it->is_number())
                    layer.filledPrice = it->get<double>();
        }
        return true;
    }
    return false;
}
