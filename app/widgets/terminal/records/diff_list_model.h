// A list model that takes each new list of rows as a whole and changes only what differs: rows
// with the same key at the start and at the end are kept (and updated in place when their values
// changed), the rows between them are removed and inserted. A list equal to the shown one touches
// no row, so the view keeps its scroll position and nothing repaints.
#pragma once

#include <QAbstractListModel>

#include <algorithm>
#include <vector>

template <typename Item> class DiffListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(_items.size());
    }
    QVariant data(const QModelIndex &, int) const override { return {}; }

    const Item &item(int row) const { return _items.at(size_t(row)); }
    const std::vector<Item> &items() const { return _items; }

    // Answers the number of rows changed, inserted or removed.
    int replace(std::vector<Item> next)
    {
        const size_t oldCount = _items.size(), newCount = next.size();
        size_t prefix = 0;
        while (prefix < oldCount && prefix < newCount &&
               keyOf(_items[prefix]) == keyOf(next[prefix]))
            ++prefix;
        size_t suffix = 0;
        while (suffix < oldCount - prefix && suffix < newCount - prefix &&
               keyOf(_items[oldCount - 1 - suffix]) == keyOf(next[newCount - 1 - suffix]))
            ++suffix;
        const size_t oldMiddle = oldCount - prefix - suffix;
        const size_t newMiddle = newCount - prefix - suffix;

        std::vector<int> changed;
        int touched = 0;
        if (oldMiddle == newMiddle) {
            for (size_t row = prefix; row < prefix + newMiddle; ++row)
                changed.push_back(int(row));
        } else {
            if (oldMiddle > 0) {
                beginRemoveRows({}, int(prefix), int(prefix + oldMiddle - 1));
                _items.erase(_items.begin() + prefix, _items.begin() + prefix + oldMiddle);
                endRemoveRows();
            }
            if (newMiddle > 0) {
                beginInsertRows({}, int(prefix), int(prefix + newMiddle - 1));
                _items.insert(_items.begin() + prefix,
                              std::make_move_iterator(next.begin() + prefix),
                              std::make_move_iterator(next.begin() + prefix + newMiddle));
                endInsertRows();
            }
            touched += int(oldMiddle + newMiddle);
        }
        for (size_t row = 0; row < prefix; ++row)
            changed.push_back(int(row));
        for (size_t row = newCount - suffix; row < newCount; ++row)
            changed.push_back(int(row));
        std::sort(changed.begin(), changed.end());

        int runStart = -1, runEnd = -1;
        auto flush = [&] {
            if (runStart >= 0)
                emit dataChanged(index(runStart), index(runEnd));
            runStart = runEnd = -1;
        };
        for (int row : changed) {
            Item &shown = _items[size_t(row)];
            Item &incoming = next[size_t(row)];
            if (shown == incoming)
                continue;
            shown = std::move(incoming);
            ++touched;
            if (runStart >= 0 && row == runEnd + 1) {
                runEnd = row;
                continue;
            }
            flush();
            runStart = runEnd = row;
        }
        flush();
        return touched;
    }

    // Repaints every row (a change of what all rows show, such as the language or time zone).
    void refreshAll()
    {
        if (!_items.empty())
            emit dataChanged(index(0), index(int(_items.size()) - 1));
    }

protected:
    virtual QString keyOf(const Item &item) const = 0;

private:
    std::vector<Item> _items;
};
