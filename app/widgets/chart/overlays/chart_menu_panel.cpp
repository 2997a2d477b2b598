/*
 * Draws a column of rows by hand and turns mouse events into row signals, with no child widget per
 * row. The item list sets the widget's fixed size, and rowRect() and _rowAt() map between rows and
 * pixels with the same padding and row height, so painting and hit testing agree only while both
 * use them. The highlight is set from outside through setHighlighted(), whereas the row under the
 * pointer is tracked here and tints a row only in the look with code hints. Hovering and tapping
 * are merely reported; what they lead to is up to the receiver.
 */
#include "widgets/chart/overlays/chart_menu_panel.h"

#include "base/app_globals.h"
#include "ui/colors.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int textInset = 12;
constexpr int checkMarkWidth = 10;
constexpr int radius = 6;

QColor surface()
{
    return isDarkUi ? QColor::fromRgba(0xFF1E1E2E) : QColor(Qt::white);
}

QColor edge()
{
    return isDarkUi ? QColor::fromRgba(0xFF3A3A55) : QColor::fromRgba(0xFFC8C8D8);
}

QColor rowText()
{
    return QColor::fromRgba(isDarkUi ? 0xFFD4D4D4 : 0xFF2A2E36);
}

QFont pixelFont(const QFont &base, int size)
{
    QFont font = base;
    font.setPixelSize(size);
    return font;
}

} // namespace

ChartMenuPanel::ChartMenuPanel(std::function<QString(const QString &)> translate, Look look,
                               QWidget *parent)
    : QWidget(parent), _translate(std::move(translate)), _look(look)
{
    // Without tracking, Qt delivers move events only while a button is held, and hovered() would
    // not fire on plain pointer movement.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, isDarkUi ? 150 : 70));
    setGraphicsEffect(shadow);
}

void ChartMenuPanel::setItems(const QList<ChartMenuItem> &items)
{
    _items = items;
    // Both indexes refer to the old list and could point past the end of a shorter one. The
    // highlight is left as it was.
    _pointerRow = -1;
    _pressedRow = -1;
    _resize();
    update();
}

void ChartMenuPanel::setSwitches(const QHash<QString, bool> &switches)
{
    _switches = switches;
    update();
}

void ChartMenuPanel::setHighlighted(std::optional<int> row)
{
    if (_highlighted == row)
        return;
    _highlighted = row;
    update();
}

void ChartMenuPanel::_resize()
{
    // Without code hints the width is simply minWidth, and longer labels are elided when painted.
    // With them, the widest row decides: label, code and three insets, one at each side and one
    // between the two. The fonts must match those in paintEvent(), or the measured width would not
    // fit the drawn text.
    int width = _look.minWidth;
    if (_look.codeHints) {
        const QFontMetrics label(pixelFont(font(), 12)), hint(pixelFont(font(), 10));
        for (const ChartMenuItem &item : _items)
            width =
                std::max(width, textInset * 3 + label.horizontalAdvance(_translate(item.labelKey)) +
                                    hint.horizontalAdvance(item.key));
    }
    // The inner max makes minWidth win should maxWidth be smaller.
    setFixedSize(std::min(width, std::max(_look.minWidth, _look.maxWidth)),
                 ChartMenuItems::panelHeight(int(_items.size()), _look.rowHeight));
}

QRect ChartMenuPanel::rowRect(int index) const
{
    return {0, ChartMenuItems::panelPadding + index * _look.rowHeight, width(), _look.rowHeight};
}

int ChartMenuPanel::_rowAt(QPointF pos) const
{
    // The negative check has to come before the conversion to int, which truncates towards zero:
    // 0.5 px above the first row would otherwise count as row 0. With rows of 30, a pointer at y
    // 70 gives 66 / 30, row 2. In a panel of three rows, y 95 gives 3, which is past the list and
    // so -1.
    const double y = pos.y() - ChartMenuItems::panelPadding;
    if (y < 0 || pos.x() < 0 || pos.x() >= width())
        return -1;
    const int row = int(y) / _look.rowHeight;
    return row < _items.size() ? row : -1;
}

void ChartMenuPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The half-pixel inset centres the one-pixel border on whole pixels and keeps it within the
    // widget.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(outline, surface());
    p.setPen(edge());
    p.drawPath(outline);
    // The first and last rows begin 4 px from the edge but the corners are rounded by 6, so an
    // unclipped row tint would spill over them.
    p.setClipPath(outline);
    // Placed by hand for either direction: the label at the row's start, the chevron, the mark or
    // the code at its end. The painter reads the labels in the widget's direction, so that a mixed
    // label runs right to left in a mirrored menu.
    const bool mirrored = isRightToLeft();
    p.setLayoutDirection(layoutDirection());
    const Qt::Alignment start = Qt::AlignAbsolute | (mirrored ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignAbsolute | (mirrored ? Qt::AlignLeft : Qt::AlignRight);
    // Shortens the label's rectangle at the row's end by the space taken there, so that the label
    // is elided before it runs into the chevron, mark or code.
    const auto keepAtEnd = [mirrored](QRect &text, int room) {
        text.adjust(mirrored ? room : 0, 0, mirrored ? 0 : -room, 0);
    };
    const QFont label = pixelFont(font(), 12), hint = pixelFont(font(), 10);
    for (int i = 0; i < _items.size(); ++i) {
        const ChartMenuItem &item = _items[i];
        const QRect row = rowRect(i);
        const bool lit = _highlighted == i || (_look.codeHints && _pointerRow == i);
        if (lit) {
            QColor tint = Colors::accent;
            tint.setAlphaF(0.12);
            p.fillRect(row, tint);
        }
        p.setPen(lit ? Colors::accent : rowText());
        p.setFont(label);
        QRect text = row.adjusted(textInset, 0, -textInset, 0);
        // A row gets one end decoration at most, tested in this order: chevron, switch mark, code.
        // A switch that is off still reserves the mark's space, so its label does not change
        // length when it is toggled.
        if (ChartMenuItems::opensSubPanel(item.key)) {
            _paintChevron(p, text, mirrored);
            keepAtEnd(text, 12);
        } else if (_switches.contains(item.key)) {
            if (_switches.value(item.key))
                _paintCheckMark(p, text, mirrored);
            keepAtEnd(text, checkMarkWidth + 6);
        } else if (_look.codeHints) {
            p.setFont(hint);
            p.setPen(QColor::fromRgba(0xFF888888));
            p.drawText(text, Qt::AlignVCenter | end | Qt::TextForceLeftToRight, item.key);
            // Measured while the hint font is still set; after the switch back to the label font
            // the width would be wrong.
            keepAtEnd(text, p.fontMetrics().horizontalAdvance(item.key) + 8);
            p.setFont(label);
            p.setPen(lit ? Colors::accent : rowText());
        }
        p.drawText(
            text, Qt::AlignVCenter | start,
            p.fontMetrics().elidedText(_translate(item.labelKey), Qt::ElideRight, text.width()));
    }
}

void ChartMenuPanel::_paintChevron(QPainter &p, const QRect &text, bool mirrored)
{
    // Drawn, as the check mark: a glyph would be turned back by the text's own direction. It
    // points the way the sub-panel opens.
    constexpr double reach = 3.5, half = 4;
    // The tip lies at the row's outer end and both arms reach back towards the label: to the left
    // normally, to the right when mirrored.
    const double tip = mirrored ? text.left() + 1 : text.right() - 1;
    const double back = mirrored ? tip + reach : tip - reach;
    const double y = text.center().y() + 0.5;
    const QPointF stroke[] = {{back, y - half}, {tip, y}, {back, y + half}};
    p.save();
    p.setPen(QPen(p.pen().color(), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(stroke, 3);
    p.restore();
}

void ChartMenuPanel::_paintCheckMark(QPainter &p, const QRect &text, bool mirrored)
{
    // Drawn rather than a glyph, so that no font of any language has to carry it.
    const double x = mirrored ? text.left() : text.right() - checkMarkWidth;
    const double y = text.center().y();
    const QPointF stroke[] = {{x, y}, {x + 3.5, y + 3.5}, {x + checkMarkWidth, y - 4}};
    p.save();
    p.setPen(QPen(Colors::accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(stroke, 3);
    p.restore();
}

void ChartMenuPanel::mouseMoveEvent(QMouseEvent *event)
{
    const int row = _rowAt(event->position());
    // Makes hovered() fire once per row entered rather than on each move. Moving onto the padding
    // stores -1 and emits nothing.
    if (row == _pointerRow)
        return;
    _pointerRow = row;
    if (_look.codeHints)
        update();
    if (row >= 0)
        emit hovered(_items[row].key, row);
}

void ChartMenuPanel::mousePressEvent(QMouseEvent *event)
{
    // Taken here, so that a press on a panel never reaches the dismiss layer below it.
    _pressedRow = event->button() == Qt::LeftButton ? _rowAt(event->position()) : -1;
    event->accept();
}

void ChartMenuPanel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A tap needs press and release of the left button on the same row; dragging to another row
    // before letting go cancels it.
    const int row = _rowAt(event->position());
    const bool tap = event->button() == Qt::LeftButton && row >= 0 && row == _pressedRow;
    // Cleared before the signal, so that no press is pending whatever the receiver does, such as
    // replacing the items.
    _pressedRow = -1;
    if (tap)
        emit tapped(_items[row].key);
}

void ChartMenuPanel::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Forgetting the row lets hovered() fire again when the pointer comes back to the same one.
    _pointerRow = -1;
    if (_look.codeHints)
        update();
    emit pointerLeft();
}
