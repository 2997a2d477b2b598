// The trade tab's rows as a list model: one item per row of the trade list, changed in place by
// each poll (see DiffListModel).
#pragma once

#include "widgets/terminal/records/diff_list_model.h"
#include "widgets/terminal/records/trade_list.h"

class TradeListModel : public DiffListModel<TradeItem> {
public:
    using DiffListModel::DiffListModel;

    // Rebuilds the rows from the panel's lists; answers the number of rows touched.
    int update(const QList<Position> &positions, const QList<Json> &pending,
               const QSet<QString> &expandedSymbols)
    {
        return replace(_positionGroups(positions, pending, expandedSymbols));
    }

protected:
    QString keyOf(const TradeItem &item) const override { return tradeItemKey(item); }
};
