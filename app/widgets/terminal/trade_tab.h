// The trade tab: the top bar (close all, modify the selected position, counts), the column header
// and the list of positions grouped by symbol followed by the pending orders. It shows what the
// panel hands it and tells the panel what the user asked for.
#pragma once

#include "widgets/terminal/trade_model.h"

#include <QWidget>

#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class CellsHeader;
class TradeRowDelegate;

// What the trade tab shows.
struct TradeTabState {
    QList<Position> positions;
    QList<Json> pending;
    std::optional<QString> ordersError;
    QSet<QString> expandedSymbols;
    std::optional<QString> selectedOrderId;
    int tzOffsetHours = 8;
};

class TradeTab : public QWidget {
    Q_OBJECT
public:
    explicit TradeTab(Translate t, QWidget *parent = nullptr);

    // Takes the panel's state; rows whose values did not change are not touched.
    void showState(const TradeTabState &state);
    void retranslate();

    TradeListModel &model() { return *_model; }
    QListView *list() const { return _list; }
    // The rectangle of a row's action, in the list's viewport; empty when the row has none.
    QRect actionRect(int row, const QString &action) const;

signals:
    void closeAllRequested();
    void modifySelectedRequested();
    void expandToggled(const QString &symbol);
    void positionSelected(const QString &apiOrderId);
    // A row's action: `row` is the position's map, the pending row, or {"symbol"} of a group.
    void actionRequested(const QString &action, const Json &row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onPressed(const QPoint &pos);
    QString _countsText() const;

    Translate _t;
    TradeTabState _state;
    TradeListModel *_model;
    TradeRowDelegate *_delegate;
    QPushButton *_closeAll;
    QPushButton *_modifySelected;
    QLabel *_counts;
    CellsHeader *_header;
    QStackedWidget *_body;
    QLabel *_error;
    QListView *_list;
    QLabel *_empty;
};
