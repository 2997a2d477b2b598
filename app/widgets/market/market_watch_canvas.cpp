/*
 * Paints the column titles and the quote rows and turns mouse input into calls on the panel.
 * Neither widget keeps quotes or settings: both read rows, edges and settings from MarketWatch as
 * they paint or hit-test, and the header remembers only its running drag. Cells and mouse points
 * are handled in laid-out columns, left to right, and pass through columnsOnScreen or
 * columnsLaidOut, so mirroring and sideways scrolling need no cases here. The panel calls sync
 * after each new layout, which sizes the rows and repaints them.
 */
#include "widgets/market/market_watch_canvas.h"

#include "base/app_globals.h"
#include "ui/colors.h"
#include "ui/right_to_left.h"
#include "widgets/market/market_watch.h"
#include "widgets/market/quote_columns.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

using Colors::withAlpha;

// The canvas height, the painting and the hit test all divide by or multiply with this one value,
// so rows and clicks agree.
constexpr int kRowHeight = 24;
constexpr int kHeaderHeight = 20;
constexpr int kHandleWidth = 6;

// The colours read isDarkUi at each call, so a repaint after a theme change already uses the new
// ones.
QColor textColor()
{
    return isDarkUi ? QColor(0xE0, 0xE0, 0xE0) : QColor(0x21, 0x21, 0x21);
}

QColor greyColor()
{
    return isDarkUi ? QColor(0x9E, 0x9E, 0x9E) : QColor(0x75, 0x75, 0x75);
}

QColor gridColor()
{
    return isDarkUi ? QColor(0x33, 0x33, 0x3A) : QColor(0xE0, 0xE0, 0xE0);
}

// Uses the pixel size _layColumns measures with, so the texts match the least widths worked out
// for them.
void useListFont(QPainter &p)
{
    QFont font = p.font();
    font.setPixelSize(QuoteColumns::kPixelSize);
    p.setFont(font);
}

// A text in its place on screen, read left to right in every language: a figure keeps its sign
// before its digits, a symbol its ellipsis after its letters.
void drawRun(QPainter &p, const QRectF &onScreen, const QString &text, Qt::Alignment alignment)
{
    p.drawText(onScreen, alignment | Qt::AlignVCenter, RightToLeft::leftToRight(text));
}

} // namespace

QuoteHeader::QuoteHeader(MarketWatch *panel) : QWidget(panel), _panel(panel)
{
    setObjectName(QStringLiteral("mwHeader"));
    setFixedHeight(kHeaderHeight);
    // Move events are needed without a pressed button too, for the resize cursor over a column
    // boundary.
    setMouseTracking(true);
}

double QuoteHeader::_laidOutX(const QPointF &at) const
{
    return _panel->columnsLaidOut(this, at).x();
}

// Finds the boundary under x and returns the index of the column to its left, or -1. The handle
// reaches 3 pixels to each side: an edge at 100 answers from 97 up to, but not including, 103. The
// first and last edges have no handle, so the column at the result + 1 exists as well.
int QuoteHeader::_handleAt(double x) const
{
    const QList<double> &edges = _panel->columnEdges();
    for (int i = 1; i + 1 < edges.size(); ++i)
        if (x >= edges[i] - kHandleWidth / 2.0 && x < edges[i] + kHandleWidth / 2.0)
            return i - 1;
    return -1;
}

// A boundary belongs to the column on its right, so no x falls into two columns. The star column
// and the room after the last edge give -1.
int QuoteHeader::_columnAt(double x) const
{
    const QList<double> &edges = _panel->columnEdges();
    for (int i = 0; i + 1 < edges.size(); ++i)
        if (x >= edges[i] && x < edges[i + 1])
            return i;
    return -1;
}

// Shows the full title, which may be cut short in a narrow column. Outside the columns an old tip
// is taken down and the event ignored.
bool QuoteHeader::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const int column = _columnAt(_laidOutX(help->pos()));
    if (column < 0) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    const QString key = _panel->settings().shownColumns()[column];
    QToolTip::showText(help->globalPos(), QuoteColumns::title(key), this);
    return true;
}

void QuoteHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const MarketWatchSettings &settings = _panel->settings();
    const QStringList shown = settings.shownColumns();
    const QList<double> &edges = _panel->columnEdges();
    useListFont(p);
    const QFontMetricsF metrics(p.font());
    // There is one edge more than there are columns; the second condition keeps the index within
    // the shown keys as well.
    for (int i = 0; i + 1 < edges.size() && i < shown.size(); ++i) {
        const QString &key = shown[i];
        const bool sorted = settings.sortKey == key;
        // The sort mark stays whole: only the symbol's title gives way in a narrow column.
        const QString mark = sorted ? QuoteColumns::sortMark(settings.sortAsc) : QString();
        const QRectF cell(edges[i] + QuoteColumns::kTitleStart, 0,
                          edges[i + 1] - edges[i] - QuoteColumns::kTitleRoom, height());
        // The mark's width is set aside before the title is cut: in a cell 60 wide with a mark of
        // 10, the title gets 50.
        const qreal room = cell.width() - metrics.horizontalAdvance(mark);
        const QString title =
            metrics.elidedText(QuoteColumns::title(key), Qt::ElideRight, room) + mark;
        p.setPen(sorted ? Colors::accent : greyColor());
        p.drawText(_panel->columnsOnScreen(this, cell), Qt::AlignRight | Qt::AlignVCenter, title);
    }
    if (settings.showGrid) {
        p.setPen(gridColor());
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
}

// Remembers where the drag begins and, on a handle, has the panel start with a fresh ColumnDrag,
// so nothing of an earlier drag carries over.
void QuoteHeader::mousePressEvent(QMouseEvent *event)
{
    _lastX = int(_laidOutX(event->position()));
    _dragHandle = _handleAt(_lastX);
    if (_dragHandle >= 0)
        _panel->_beginColumnDrag();
}

// Passes on the step since the last move, not the distance since the press: from 100 over 104 to
// 109 the panel gets 4 and then 5. As x is a laid-out position, the sign keeps its meaning in a
// mirrored layout.
void QuoteHeader::mouseMoveEvent(QMouseEvent *event)
{
    const int x = int(_laidOutX(event->position()));
    if (_dragHandle >= 0 && (event->buttons() & Qt::LeftButton)) {
        const QStringList shown = _panel->settings().shownColumns();
        _panel->_resizeColumns(shown[_dragHandle], shown[_dragHandle + 1], x - _lastX);
        _lastX = x;
        return;
    }
    setCursor(_handleAt(x) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

// Sorts by the clicked column unless the press was on a handle, even one that was not moved. The
// handle is cleared before the early return, or the next move with the button down would go on
// resizing.
void QuoteHeader::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasDrag = _dragHandle >= 0;
    _dragHandle = -1;
    if (wasDrag || event->button() != Qt::LeftButton)
        return;
    const int column = _columnAt(_laidOutX(event->position()));
    const QStringList shown = _panel->settings().shownColumns();
    // Columns that cannot be sorted by ignore the click.
    if (column >= 0 && MarketWatchSettings::isSortKey(shown[column]))
        _panel->_toggleSort(shown[column]);
}

QuoteRows::QuoteRows(MarketWatch *panel, QWidget *parent) : QWidget(parent), _panel(panel)
{
    setObjectName(QStringLiteral("mwRows"));
}

// Ten rows make a height of 240, no rows a height of 0. The last edge is rounded up, 300.2 to 301,
// so the last column is not cut off.
void QuoteRows::sync()
{
    setFixedHeight(int(_panel->shownRows().size()) * kRowHeight);
    setMinimumWidth(int(std::ceil(_panel->columnEdges().last())));
    update();
}

// Paints only the rows the exposed area touches: from 50 to 100 these are rows 2 to 4. With an
// empty list the last index is -1 and the loop does not run.
void QuoteRows::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // Set once on the painter, so it fades everything drawn for the rows, fills and grid lines
    // included.
    if (_panel->isDimmed())
        p.setOpacity(0.45);
    const QList<SymbolItem> &rows = _panel->shownRows();
    const int first = std::max(0, event->rect().top() / kRowHeight);
    const int last = std::min(int(rows.size()) - 1, event->rect().bottom() / kRowHeight);
    for (int i = first; i <= last; ++i)
        _paintRow(p, rows[i], i);
}

// The row comes from the height alone: y 49 is row 2. A right click opens the menu anywhere in the
// row, the star column included; a left click there changes the favourite and does not select the
// row.
void QuoteRows::mousePressEvent(QMouseEvent *event)
{
    const int position = int(event->position().y()) / kRowHeight;
    if (position < 0 || position >= _panel->shownRows().size())
        return;
    if (event->button() == Qt::RightButton) {
        _panel->_showContextMenu(_panel->shownRows()[position], position,
                                 event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (_panel->columnsLaidOut(this, event->position()).x() < market_watch::kStarColumn) {
        _panel->_toggleCloudFavorite(_panel->shownRows()[position].symbol);
        return;
    }
    _panel->_tapRow(position);
}

// Qt sends this in place of the second press, so the first click has already selected the row. In
// the star column it does nothing.
void QuoteRows::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int position = int(event->position().y()) / kRowHeight;
    if (event->button() != Qt::LeftButton ||
        _panel->columnsLaidOut(this, event->position()).x() < market_watch::kStarColumn)
        return;
    if (position >= 0 && position < _panel->shownRows().size())
        _panel->_doubleTapRow(position);
}

// The bid or ask cell: flashing, else the colour of the side's last move.
void QuoteRows::_priceCell(QPainter &p, const QRectF &cell, const QString &text,
                           std::optional<int> flash, int direction)
{
    // A flash decides the colour ahead of the last direction. Only values above 0 are green; 0 is
    // drawn in red like a fall.
    const QColor color = (flash ? *flash : direction) > 0 ? Colors::green : Colors::red;
    QFont font = p.font();
    font.setBold(flash.has_value());
    p.setFont(font);
    if (flash)
        p.fillRect(_panel->columnsOnScreen(this, cell), withAlpha(color, 40));
    p.setPen(color);
    drawRun(p, _panel->columnsOnScreen(this, cell.adjusted(0, 0, -QuoteColumns::kFigureEnd, 0)),
            text, Qt::AlignRight);
    // The painter is shared by the cells that follow, so bold must not stay on after a flash.
    font.setBold(false);
    p.setFont(font);
}

void QuoteRows::_paintRow(QPainter &p, const SymbolItem &row, int position)
{
    const QRect band(0, position * kRowHeight, width(), kRowHeight);
    // An empty selection equals no position, so without one no row is marked.
    const bool selected = _panel->selectedPosition() == position;
    if (selected)
        p.fillRect(band, withAlpha(Colors::accent, 40));
    useListFont(p);
    const bool favorite = _panel->favorites().contains(row.symbol);
    p.setPen(favorite ? Colors::warning : greyColor());
    p.drawText(
        _panel->columnsOnScreen(this, QRectF(0, band.top(), market_watch::kStarColumn, kRowHeight)),
        Qt::AlignCenter, favorite ? QStringLiteral("★") : QStringLiteral("☆"));

    const QStringList shown = _panel->settings().shownColumns();
    const QList<double> &edges = _panel->columnEdges();
    const QuotePoller &poller = _panel->poller();
    // A symbol missing from the map is not flashing; the stored value gives the direction of the
    // flash.
    const auto flashOf = [](const MoveMap &map, const QString &symbol) -> std::optional<int> {
        const auto it = map.find(symbol);
        return it == map.end() ? std::nullopt : std::optional(it.value());
    };
    // Looked up once because the change columns flash along with the bid.
    const std::optional<int> bidFlash = flashOf(poller.bidFlash(), row.symbol);
    for (int i = 0; i + 1 < edges.size() && i < shown.size(); ++i) {
        const QString &key = shown[i];
        const QRectF cell(edges[i], band.top(), edges[i + 1] - edges[i], kRowHeight);
        const QString text = QuoteColumns::cellText(row, key);
        const QRectF figure =
            _panel->columnsOnScreen(this, cell.adjusted(0, 0, -QuoteColumns::kFigureEnd, 0));
        if (key == QLatin1String("name")) {
            p.setPen(selected ? Colors::accent : textColor());
            const QRectF inner = _panel->columnsOnScreen(
                this, cell.adjusted(QuoteColumns::kSymbolStart, 0, -QuoteColumns::kSymbolEnd, 0));
            // Cut to the same rectangle it is drawn in, so a long symbol ends in an ellipsis
            // before the next column.
            drawRun(p, inner,
                    QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, inner.width()),
                    Qt::AlignLeft);
        } else if (key == QLatin1String("bid")) {
            _priceCell(p, cell, text, bidFlash, poller.bidDirection(row.symbol));
        } else if (key == QLatin1String("ask")) {
            _priceCell(p, cell, text, flashOf(poller.askFlash(), row.symbol),
                       poller.askDirection(row.symbol));
        } else if (key == QLatin1String("change") || key == QLatin1String("change_pct")) {
            if (bidFlash) {
                _priceCell(p, cell, text, bidFlash, *bidFlash);
            } else {
                // Without a flash the sign of the change picks the colour, and an unchanged price
                // counts as rising.
                p.setPen(row.change >= 0 ? Colors::rising() : Colors::falling());
                drawRun(p, figure, text, Qt::AlignRight);
            }
        } else {
            p.setPen(greyColor());
            drawRun(p, figure, text, Qt::AlignRight);
        }
    }
    if (_panel->settings().showGrid) {
        p.setPen(gridColor());
        // The bottom of a QRect is its last pixel row: 23 for the first band, 47 for the second.
        // The line thus stays inside its own row.
        p.drawLine(0, band.bottom(), width(), band.bottom());
    }
}
