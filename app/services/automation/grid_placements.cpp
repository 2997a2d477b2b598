/*
 * Turns the marks of layer orders into JSON records and back, keeps them in one file, and decides
 * whether an order on the account can be the one a mark asked for. `save` writes the whole list
 * through `toJson`, `load` passes each record through `fromJson`, and the engine's look-up
 * compares marks with the account's orders through `matches`. `awaitingAnswer` and `lostAt` are
 * not written, so a loaded mark has their defaults and never counts as awaiting an answer.
 */
#include "services/automation/grid_placements.h"

#include "base/json_file.h"
#include "base/record_list.h"
#include "services/automation/grid_session.h"
#include "services/trade/order_match.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <stdexcept>

bool GridPlacement::matches(const Json &order) const
{
    if (!order.is_object())
        return false;
    // A missing status becomes empty text and is refused, just like a status outside these three.
    const QString status = GridJson::text(order, "status").value_or(QString());
    if (status != QLatin1String("pending") && status != QLatin1String("open") &&
        status != QLatin1String("filled"))
        return false;
    // Equal values cannot tell two orders apart: if the account already listed order 7 with the
    // same symbol, side, lots and price, only its id in `listedBefore` keeps it from being taken
    // for this one. An order without an id is not sorted out here; `_adopt` skips it.
    return OrderMatch::matches(order, {symbol, side, QStringLiteral("limit"), lots, price}) &&
           !listedBefore.contains(GridJson::text(order, "id").value_or(QString()));
}

Json GridPlacement::toJson() const
{
    Json map{{"session", JsonText::toStd(sessionId)},
             {"owner", JsonText::toStd(owner)},
             {"index", index},
             {"symbol", JsonText::toStd(symbol)},
             {"side", JsonText::toStd(side)},
             {"order_type", "limit"},
             {"lots", lots},
             {"price", price},
             {"replaces", replaces ? Json(JsonText::toStd(*replaces)) : Json(nullptr)},
             {"planned", planned}};
    if (!listedBefore.isEmpty()) {
        // A QSet has no fixed order, so the ids are sorted to give the same mark the same text on
        // every write.
        QStringList ids(listedBefore.cbegin(), listedBefore.cend());
        ids.sort();
        Json &listed = map["listed_before"] = Json::array();
        for (const QString &id : std::as_const(ids))
            listed.push_back(JsonText::toStd(id));
    }
    return map;
}

std::optional<GridPlacement> GridPlacement::fromJson(const Json &map)
{
    try {
        GridPlacement mark;
        mark.sessionId = GridJson::text(map, "session").value_or(QString());
        mark.owner = GridJson::text(map, "owner").value_or(QString());
        // Index, lots and price stay optional until the check below, so that an absent index is
        // not taken for 0, which is a real layer.
        const auto index = GridJson::integer(map, "index");
        mark.symbol = GridJson::text(map, "symbol").value_or(QString());
        mark.side = GridJson::text(map, "side").value_or(QString());
        const auto lots = GridJson::number(map, "lots");
        const auto price = GridJson::number(map, "price");
        mark.replaces = GridJson::text(map, "replaces");
        const auto planned = map.find("planned");
        mark.planned = planned != map.end() && planned->is_boolean() && planned->get<bool>();
        // An absent list leaves the set empty, matching `toJson`, which omits the key then; any
        // other type, null included, refuses the mark.
        if (const auto listed = map.find("listed_before"); listed != map.end()) {
            if (!listed->is_array())
                return std::nullopt;
            for (const Json &id : *listed)
                mark.listedBefore.insert(JsonText::textOf(id));
        }
        if (mark.sessionId.isEmpty() || mark.owner.isEmpty() || !index || !lots || !price)
            return std::nullopt;
        mark.index = *index;
        mark.lots = *lots;
        mark.price = *price;
        return mark;
    } catch (const GridRecordError &) {
        // A number of the wrong type gives none, like a missing one, so callers have a single
        // failure to handle.
        return std::nullopt;
    }
}

QString GridPlacementJournal::pathBeside(const QString &storePath)
{
    return QFileInfo(storePath).dir().filePath(QStringLiteral("grid_placements.json"));
}

QList<GridPlacement> GridPlacementJournal::load()
{
    QList<GridPlacement> marks;
    // The callback reports a bad record by throwing, since it has to return a mark; `marks`
    // receives what could be read.
    const RecordList::Read read = RecordList::read(
        _path, QStringLiteral("grid_placements_unread"), marks, [](const Json &record) {
            if (const auto mark = GridPlacement::fromJson(record))
                return *mark;
            throw std::runtime_error("not a whole placement");
        });
    if (!read.whole())
        qDebug().noquote() << "[GridEngine] placements unreadable: " + read.error +
                                  (read.keptAt.isEmpty() ? QStringLiteral("; left in place")
                                                         : "; kept in " + read.keptAt);
    return marks;
}

bool GridPlacementJournal::save(const QList<GridPlacement> &marks)
{
    // Starting from an explicit array makes an empty list of marks write as [] and not as null.
    Json list = Json::array();
    for (const GridPlacement &mark : marks)
        list.push_back(mark.toJson());
    QString error;
    if (JsonFile::write(_path, list, -1, &error))
        return true;
    qDebug().noquote() << "[GridEngine] placements not saved: " + error;
    return false;
}
