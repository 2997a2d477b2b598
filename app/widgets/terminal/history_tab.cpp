/*
 * Shows the closed orders as a painted list and switches between a spinner, a message and that
 * list. showState stores the new state, hands the rows to the model and picks the page. The
 * delegate builds the cells at paint time from the model's row plus the tab's account number, time
 * offset and translator. Those three are not part of the rows, so a change in one of them needs
 * refreshAll to reach the screen. Header and rows take their widths from the same historyColumns()
 * list, which keeps them aligned.
 */
#include "widgets/terminal/history_tab.h"

#include "widgets/terminal/records/terminal_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

using namespace TerminalLook;

namespace {

std::vector<int> historyWidths()
{
    std::vector<int> widths;
    for (const HistoryColumn &column : historyColumns())
        widths.push_back(column.width);
    return widths;
}

// Paints one history row. It holds references into the tab that owns it, so a state assigned to
// the tab's _state is seen at the next paint without any setter here.
class HistoryRowDelegate : public QStyledItemDelegate {
public:
    HistoryRowDelegate(HistoryListModel &model, const Translate &t, const HistoryTabState &state,
                       QObject *parent)
        : QStyledItemDelegate(parent), _model(model), _t(t), _state(state)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The size depends on neither the option nor the index, as the list's
        // setUniformItemSizes(true) requires.
        return {100, rowHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The view uses one painter for many rows, so the font and pen set here must not leak into
        // the next one.
        painter->save();
        QFont font = option.font;
        font.setPixelSize(12);
        const auto cells = historyRowCells(_model.item(index.row()), _state.accountNumber,
                                           _state.tzOffsetHours, _t);
        const auto rects = fixedColumns(option.rect, historyWidths());
        // Bounded by both sizes, so a mismatch between cells and columns drops the surplus instead
        // of reading past an end.
        for (size_t i = 0; i < cells.size() && i < rects.size(); ++i)
            paintCell(*painter, rects[i], cells[i], font);
        painter->setPen(QPen(divider(), 0.5));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }

private:
    HistoryListModel &_model;
    const Translate &_t;
    const HistoryTabState &_state;
};

} // namespace

QString HistoryListModel::keyOf(const Json &row) const
{
    // The first field that is present and not null wins: with "id" null and "order_number" 7, the
    // key is the text of 7. A row with none of the three, or one that is not an object, gets an
    // empty key, which several such rows would share.
    for (const char *key : {"id", "order_number", "order_no"}) {
        const auto it = row.find(key);
        if (it != row.end() && !it->is_null())
            return JsonText::textOf(*it);
    }
    return {};
}

HistoryTab::HistoryTab(Translate t, QWidget *parent) : QWidget(parent), _t(std::move(t))
{
    setObjectName(QStringLiteral("historyTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 4, 0);
    headerRow->setSpacing(0);
    _header = new CellsHeader(historyWidths(), {}, this);
    _header->setObjectName(QStringLiteral("historyHeader"));
    // These are column positions, so they must be adjusted when historyColumns() gains or reorders
    // columns.
    _header->setRightAligned({9, 10});
    _export = new QToolButton(this);
    _export->setObjectName(QStringLiteral("exportCsv"));
    _export->setText(QStringLiteral("⤓ CSV"));
    _export->setAutoRaise(true);
    _export->setFixedHeight(rowHeight);
    _export->setCursor(Qt::PointingHandCursor);
    headerRow->addWidget(_header, 1);
    headerRow->addWidget(_export);
    column->addLayout(headerRow);

    _body = new QStackedWidget(this);
    _spinner = new QLabel(QStringLiteral("…"), _body);
    _spinner->setObjectName(QStringLiteral("historySpinner"));
    _spinner->setAlignment(Qt::AlignCenter);
    _message = new QLabel(_body);
    _message->setObjectName(QStringLiteral("historyMessage"));
    _message->setAlignment(Qt::AlignCenter);
    // Without this, QLabel would guess the format and could render a message that looks like HTML
    // as rich text.
    _message->setTextFormat(Qt::PlainText);
    _message->setStyleSheet(QStringLiteral("color: %1;").arg(toneCss(Tone::Secondary)));
    _model = new HistoryListModel(this);
    _list = new QListView(_body);
    _list->setObjectName(QStringLiteral("historyList"));
    _list->setModel(_model);
    _list->setUniformItemSizes(true);
    _list->setFrameShape(QFrame::NoFrame);
    // Passes the members and not the parameter t: the delegate keeps the references after this
    // constructor has returned.
    _list->setItemDelegate(new HistoryRowDelegate(*_model, _t, _state, this));
    _body->addWidget(_spinner);
    _body->addWidget(_message);
    _body->addWidget(_list);
    column->addWidget(_body, 1);

    connect(_export, &QToolButton::clicked, this, &HistoryTab::exportRequested);
    // Runs last because it needs the header, the export button and the model; the header has had
    // no titles until now.
    retranslate();
}

void HistoryTab::retranslate()
{
    QStringList titles;
    for (const HistoryColumn &c : historyColumns())
        titles << _t(QString::fromLatin1(c.titleKey));
    _header->setTitles(titles);
    _export->setToolTip(_t(QStringLiteral("export_csv")));
    // The cell texts are translated while painting, so the rows have to be redrawn although their
    // data is the same.
    _model->refreshAll();
}

void HistoryTab::showState(const HistoryTabState &state)
{
    // Compared before _state is overwritten. Both values go into the cells of every row, yet the
    // rows themselves do not show that they changed.
    const bool repaintAll =
        state.tzOffsetHours != _state.tzOffsetHours || state.accountNumber != _state.accountNumber;
    _state = state;
    _model->replace(std::vector<Json>(_state.history.begin(), _state.history.end()));
    if (repaintAll)
        _model->refreshAll();
    // Loading wins over a message, and a message over the rows. A message that is set but empty
    // still hides the list; no message and no rows shows an empty list.
    if (_state.loading) {
        _body->setCurrentWidget(_spinner);
    } else if (_state.message) {
        _message->setText(*_state.message);
        _body->setCurrentWidget(_message);
    } else {
        _body->setCurrentWidget(_list);
    }
}
