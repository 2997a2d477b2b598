/*
 * Shows positions and pending orders in a list and turns presses on it into signals. showState
 * stores a new state and passes its rows to the model; the row delegate reads the model and the
 * state by reference when it paints. Painting and hit testing both use the delegate's actions(),
 * so a button reacts where it is drawn. A press changes nothing here by itself: it only emits a
 * signal, and the view follows when a new state is handed in.
 */
#include "widgets/terminal/trade_tab.h"

#include "ui/colors.h"
#include "ui/right_to_left.h"
#include "widgets/terminal/records/terminal_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace TerminalLook;

namespace {

// The header, the painted rows and the hit test all take their widths from here, which keeps the
// columns lined up.
std::vector<int> tradeWeights()
{
    std::vector<int> weights;
    for (const TradeColumn &column : tradeColumns())
        weights.push_back(column.weight);
    return weights;
}

// Action rectangles depend on the font, so painting and hit testing both pass their font through
// this function. A size changed in only one of them would move the buttons away from their press
// areas.
QFont rowFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(12);
    return font;
}

// The border is the text colour at alpha 110 of 255: a tone of 200, 40, 40 gives
// rgba(200,40,40,110). The parent owns the button.
QPushButton *outlined(const QString &text, Tone t, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    const QColor c = tone(t);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: 1px solid rgba(%2,%3,%4,110);"
                       " border-radius: 3px; padding: 1px 10px; font-size: 11px;"
                       " background: transparent; }")
            .arg(c.name())
            .arg(c.red())
            .arg(c.green())
            .arg(c.blue()));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Paints a trade list row from its item; the action layout is shared with the hit test.
class TradeRowDelegate : public QStyledItemDelegate {
public:
    // Keeps references, not copies: the model, the translate function and the state must stay
    // alive as long as rows are painted. In return a state assigned in showState is seen at the
    // next paint.
    TradeRowDelegate(TradeListModel &model, const Translate &t, const TradeTabState &state,
                     QObject *parent)
        : QStyledItemDelegate(parent), _model(model), _t(t), _state(state)
    {
    }

    // The height is the same for all rows, which the list relies on through setUniformItemSizes.
    // The width is nominal, as the list stretches its rows to the viewport.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {100, rowHeight};
    }

    // The actions of a row and where they lie.
    std::vector<std::pair<RowAction, QRect>> actions(const TradeItem &item, const QRect &row,
                                                     const QFont &font) const
    {
        // Labels, rectangles and actions share one order, so index i means the same action in all
        // three. Only the last column is given to them.
        const std::vector<RowAction> list = rowActions(item);
        QStringList labels;
        for (const RowAction &action : list)
            labels << _t(action.labelKey);
        const QRect area = weightedColumns(row, tradeWeights()).back();
        const auto rects =
            actionRects(area, labels, font, std::holds_alternative<PositionGroup>(item));
        std::vector<std::pair<RowAction, QRect>> placed;
        for (size_t i = 0; i < list.size(); ++i)
            placed.emplace_back(list[i], rects[i]);
        return placed;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const TradeItem &item = _model.item(index.row());
        const QRect row = option.rect;
        const QFont font = rowFont(option.font);
        // Paired with restore() at the end, so a pen set for this row does not carry over to the
        // next. An early return between the two would break that.
        painter->save();
        const TradeRowContext context{_t, _state.tzOffsetHours};
        const std::vector<Cell> cells = tradeRowCells(item, context);
        const bool selected = _isSelected(item);
        if (selected) {
            QColor fill = Colors::accent;
            fill.setAlphaF(0.16);
            painter->fillRect(row, fill);
            // A line one pixel high on the row's last pixel: QRect::bottom() is top + height - 1,
            // so a row 30 high starting at 0 gets it at y = 29.
            painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), Colors::accent);
        } else {
            if (std::holds_alternative<PositionGroup>(item))
                painter->fillRect(row, headerBackground());
            QColor line = divider();
            painter->setPen(QPen(line, 0.5));
            painter->drawLine(row.bottomLeft(), row.bottomRight());
        }
        const auto placed = actions(item, row, font);
        // The heading of the pending orders ignores the columns: its first cell takes the full
        // width, so tradeRowCells must give it at least one.
        if (std::holds_alternative<PendingHeader>(item)) {
            paintCell(*painter, row, cells.front(), font);
        } else {
            // The last column is narrowed in this local copy only. If the last action ends at x =
            // 300, the column's own text starts at 301.
            auto rects = weightedColumns(row, tradeWeights());
            // What a row adds to its actions keeps clear of them.
            if (!placed.empty())
                rects.back().setLeft(placed.back().second.right() + 1);
            for (size_t i = 0; i < cells.size() && i < rects.size(); ++i) {
                // The last column a cell covers, cut off at the end of the row. With 5 columns, a
                // cell at index 1 with span 3 reaches min(5, 4) - 1 = 3; one at index 4 with span
                // 3 reaches min(5, 7) - 1 = 4. Cell i starts at column i whatever the spans before
                // it.
                const size_t last = std::min(rects.size(), i + size_t(cells[i].span)) - 1;
                paintCell(*painter, rects[i].united(rects[last]), cells[i], font);
            }
        }
        for (const auto &[action, rect] : placed)
            paintCell(*painter, rect, Cell{_t(action.labelKey), action.tone}, font);
        painter->restore();
    }

private:
    // Only a position can be selected. The selected id may be either of its two numbers, so both
    // are compared.
    bool _isSelected(const TradeItem &item) const
    {
        const auto *p = std::get_if<Position>(&item);
        return p && _state.selectedOrderId &&
               (p->apiOrderId == *_state.selectedOrderId || p->orderNo == *_state.selectedOrderId);
    }

    TradeListModel &_model;
    const Translate &_t;
    const TradeTabState &_state;
};

// Builds the widgets without texts and lets retranslate() fill them in at the end, so that call
// must come after the last widget it touches. The model has to exist before the list and the
// delegate that use it.
TradeTab::TradeTab(Translate t, QWidget *parent) : QWidget(parent), _t(std::move(t))
{
    setObjectName(QStringLiteral("tradeTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(6, 3, 8, 3);
    _closeAll = outlined(QString(), Tone::Falling, this);
    _closeAll->setObjectName(QStringLiteral("closeAll"));
    _modifySelected = outlined(QString(), Tone::Accent, this);
    _modifySelected->setObjectName(QStringLiteral("modifySelected"));
    _counts = new QLabel(this);
    _counts->setObjectName(QStringLiteral("tradeCounts"));
    _counts->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px;").arg(toneCss(Tone::Secondary)));
    bar->addWidget(_closeAll);
    bar->addWidget(_modifySelected);
    bar->addStretch();
    bar->addWidget(_counts);
    column->addLayout(bar);

    _header = new CellsHeader({}, tradeWeights(), this);
    _header->setObjectName(QStringLiteral("tradeHeader"));
    column->addWidget(_header);

    _body = new QStackedWidget(this);
    _error = new QLabel(_body);
    _error->setObjectName(QStringLiteral("ordersError"));
    _error->setAlignment(Qt::AlignCenter);
    // The text comes from outside the tab, and a label left on automatic format could render it as
    // markup.
    _error->setTextFormat(Qt::PlainText);
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(toneCss(Tone::Falling)));
    _model = new TradeListModel(this);
    _list = new QListView(_body);
    _list->setObjectName(QStringLiteral("tradeList"));
    _list->setModel(_model);
    _list->setUniformItemSizes(true);
    // The list's own selection is off because the delegate draws the selected row from the state's
    // selectedOrderId.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    _delegate = new TradeRowDelegate(*_model, _t, _state, this);
    _list->setItemDelegate(_delegate);
    // An item view receives mouse presses on its viewport, so a filter on the list itself would
    // miss them.
    _list->viewport()->installEventFilter(this);
    _empty = new QLabel(_body);
    _empty->setObjectName(QStringLiteral("noPositions"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(QStringLiteral("color: %1;").arg(toneCss(Tone::Secondary)));
    _body->addWidget(_error);
    _body->addWidget(_list);
    _body->addWidget(_empty);
    column->addWidget(_body, 1);

    connect(_closeAll, &QPushButton::clicked, this, &TradeTab::closeAllRequested);
    connect(_modifySelected, &QPushButton::clicked, this, &TradeTab::modifySelectedRequested);
    retranslate();
}

void TradeTab::retranslate()
{
    _closeAll->setText(_t(QStringLiteral("close_all")));
    _modifySelected->setText(_t(QStringLiteral("modify_order")));
    _empty->setText(_t(QStringLiteral("no_positions")));
    QStringList titles;
    for (const TradeColumn &column : tradeColumns())
        titles << _t(QString::fromLatin1(column.titleKey));
    _header->setTitles(titles);
    _counts->setText(_countsText());
    // Row texts are translated while painting, so the items do not change with the language and
    // have to be repainted explicitly.
    _model->refreshAll();
}

// Counts single positions, not symbol groups: three positions in one symbol and one pending order
// read as 3 and 1, each after its translated label.
QString TradeTab::_countsText() const
{
    return _t(QStringLiteral("positions")) + QLatin1Char(' ') +
           QString::number(_state.positions.size()) + QStringLiteral(" | ") +
           _t(QStringLiteral("pending_orders")) + QLatin1Char(' ') +
           QString::number(_state.pending.size());
}

void TradeTab::showState(const TradeTabState &state)
{
    // Compared before _state is overwritten. The selection and the time offset are not handed to
    // the model, so its row comparison cannot notice a change in them and the rows are refreshed
    // below.
    const bool repaintAll = state.selectedOrderId != _state.selectedOrderId ||
                            state.tzOffsetHours != _state.tzOffsetHours;
    _state = state;
    _model->update(_state.positions, _state.pending, _state.expandedSymbols);
    if (repaintAll)
        _model->refreshAll();
    _counts->setText(_countsText());
    // An error covers the rows even when there are some. Without one, a single pending order is
    // enough to show the list, and the empty text needs both lists empty.
    if (_state.ordersError) {
        _error->setText(QStringLiteral("⚠\n") + *_state.ordersError);
        _body->setCurrentWidget(_error);
    } else if (!_state.positions.isEmpty() || !_state.pending.isEmpty()) {
        _body->setCurrentWidget(_list);
    } else {
        _body->setCurrentWidget(_empty);
    }
}

// Uses the same layout as the hit test, then converts the result to screen coordinates, the
// reverse of what _onPressed does with a point. The row must exist in the model, as it is not
// checked here.
QRect TradeTab::actionRect(int row, const QString &action) const
{
    const QRect rect = _list->visualRect(_model->index(row));
    for (const auto &[a, r] : _delegate->actions(_model->item(row), rect, rowFont(_list->font())))
        if (a.id == action)
            return RightToLeft::onScreen(_list->viewport(), r);
    return {};
}

bool TradeTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _list->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton)
            _onPressed(press->position().toPoint());
    }
    // The event is passed on after it was handled, so the list still does its own work with the
    // press.
    return QWidget::eventFilter(watched, event);
}

void TradeTab::_onPressed(const QPoint &point)
{
    const QModelIndex index = _list->indexAt(point);
    // indexAt takes the point as it is on screen, while the action and column rectangles are in
    // laid-out coordinates, so they are tested with the converted point.
    const QPoint pos = RightToLeft::laidOut(_list->viewport(), point).toPoint();
    if (!index.isValid())
        return;
    const TradeItem &item = _model->item(index.row());
    const QRect rect = _list->visualRect(index);
    // Actions are tried first, and a hit returns, so pressing a button does not also select the
    // position or expand the group.
    for (const auto &[action, r] : _delegate->actions(item, rect, rowFont(_list->font()))) {
        if (!r.contains(pos))
            continue;
        Json row;
        if (const auto *p = std::get_if<Position>(&item))
            row = p->toMap();
        else if (const auto *g = std::get_if<PositionGroup>(&item))
            row = Json{{"symbol", JsonText::toStd(g->symbol)}};
        else if (const auto *pending = std::get_if<Json>(&item))
            row = *pending;
        // The row is a copy of the item's data, and nothing reads the item after the signal,
        // because a slot may hand in a new state and change the model.
        emit actionRequested(action.id, row);
        return;
    }
    // Outside the actions, a group reacts only in its first column and a position along the whole
    // row. Pending orders and their heading do nothing here.
    if (const auto *g = std::get_if<PositionGroup>(&item)) {
        // The expand control sits in the first column.
        if (weightedColumns(rect, tradeWeights()).front().contains(pos))
            emit expandToggled(g->symbol);
    } else if (const auto *p = std::get_if<Position>(&item)) {
        emit positionSelected(p->apiOrderId);
    }
}
