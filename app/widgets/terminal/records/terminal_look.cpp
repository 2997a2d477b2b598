/*
 * Supplies the colours, the column geometry and the cell painting of the terminal's tables. A row
 * is drawn in two steps: fixedColumns or weightedColumns cuts it into rectangles, then paintCell
 * draws one cell into each. CellsHeader goes the same way, so its titles line up with rows that
 * use the same widths or weights. Rectangles are computed left to right, and the turn for
 * right-to-left languages happens in paintCell.
 */
#include "widgets/terminal/records/terminal_look.h"

#include "base/app_globals.h"
#include "ui/colors.h"
#include "ui/right_to_left.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>

namespace {

// A number, a price or a time: digits and no letter of a right-to-left script. A text without
// digits (a symbol after its expand mark) keeps the row's direction.
bool isFigure(const QString &text)
{
    // One right-to-left letter settles the answer, even after digits were seen. "-13.80" is a
    // figure, "EURUSD" is not.
    bool digits = false;
    for (const QChar c : text) {
        const QChar::Direction direction = c.direction();
        if (direction == QChar::DirR || direction == QChar::DirAL)
            return false;
        digits = digits || c.isDigit();
    }
    return digits;
}

} // namespace

namespace TerminalLook {

QColor tone(Tone tone)
{
    switch (tone) {
    case Tone::Rising:
        return Colors::rising();
    case Tone::Falling:
        return Colors::falling();
    case Tone::Accent:
        return Colors::accent;
    case Tone::Secondary:
        return isDarkUi ? QColor(0x8A, 0x8A, 0xA0) : QColor(0x70, 0x70, 0x80);
    case Tone::Text:
        break;
    }
    // The plain text colour is also the answer for a value that matches no case.
    return isDarkUi ? QColor(0xE0, 0xE0, 0xE8) : QColor(0x20, 0x20, 0x28);
}

QColor background()
{
    return isDarkUi ? QColor(0x1A, 0x1A, 0x2E) : QColor(0xFF, 0xFF, 0xFF);
}

QColor headerBackground()
{
    return isDarkUi ? QColor(0x22, 0x22, 0x38) : QColor(0xF0, 0xF0, 0xF5);
}

QColor divider()
{
    return isDarkUi ? QColor(0x2E, 0x2E, 0x45) : QColor(0xD5, 0xD5, 0xE0);
}

// The parameter is called `t` because one called `tone` would hide the function used here.
QString toneCss(Tone t)
{
    return tone(t).name(QColor::HexRgb);
}

std::vector<QRect> fixedColumns(const QRect &row, const std::vector<int> &widths)
{
    std::vector<QRect> rects;
    int x = row.left();
    for (int width : widths) {
        // QRect::right() is left + width - 1, hence the + 1. With widths 70 and 0, a row of 300
        // from x = 0 gives columns of 70 and 230. A column after the 0 would start at the row's
        // end.
        const int w = width > 0 ? width : std::max(0, row.right() + 1 - x);
        rects.emplace_back(x, row.top(), w, row.height());
        x += w;
    }
    return rects;
}

std::vector<QRect> weightedColumns(const QRect &row, const std::vector<int> &weights)
{
    int total = 0;
    for (int weight : weights)
        total += weight;
    std::vector<QRect> rects;
    int used = 0, x = row.left();
    for (int weight : weights) {
        used += weight;
        // Each end comes from the running sum of weights, so rounding never adds up: a width of
        // 100 with weights 1, 1, 1 ends at 33, 66 and 100, and the last column reaches the row's
        // edge.
        const int end = row.left() + (total > 0 ? row.width() * used / total : 0);
        rects.emplace_back(x, row.top(), end - x, row.height());
        x = end;
    }
    return rects;
}

void paintCell(QPainter &painter, const QRect &rect, const Cell &cell, QFont font)
{
    if (cell.text.isEmpty())
        return;
    if (cell.bold)
        font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(tone(cell.tone));
    // The painter's text alignment turns with the language by itself.
    const QRect inner = RightToLeft::onScreen(dynamic_cast<const QWidget *>(painter.device()),
                                              rect.adjusted(4, 0, -4, 0));
    // Measured with the weight already set, since bold text takes more room. `narrow` replaces a
    // text that doesn't fit and is drawn whole, without an ellipsis.
    const QFontMetrics metrics(font);
    const QString text =
        !cell.narrow.isEmpty() && metrics.horizontalAdvance(cell.text) > inner.width()
            ? cell.narrow
            : metrics.elidedText(cell.text, Qt::ElideRight, inner.width());
    // AlignAbsolute stops Qt from swapping the sides by itself, so they are swapped by hand: a
    // right-aligned profit goes to the left of its mirrored cell.
    if (painter.layoutDirection() == Qt::RightToLeft && isFigure(text)) {
        // A figure keeps its own order inside the mirrored row: a loss reads "-13.80", never
        // "13.80-". Its place in the cell still turns with the row.
        QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute |
                           (cell.alignRight ? Qt::AlignLeft : Qt::AlignRight));
        option.setTextDirection(Qt::LeftToRight);
        option.setWrapMode(QTextOption::NoWrap);
        painter.drawText(QRectF(inner), text, option);
        return;
    }
    painter.drawText(inner, Qt::AlignVCenter | (cell.alignRight ? Qt::AlignRight : Qt::AlignLeft),
                     text);
}

// Each label gets its text width plus 14 px, and the rectangles touch. On the left, a cell
// covering x 0 to 99 with labels of 60 in total starts at min(4, 40) = 4; with 120 it starts at
// min(4, -20) = -20 and still ends at 100.
std::vector<QRect> actionRects(const QRect &cell, const QStringList &labels, const QFont &font,
                               bool right)
{
    const QFontMetrics metrics(font);
    std::vector<int> widths;
    int total = 0;
    for (const QString &label : labels) {
        widths.push_back(metrics.horizontalAdvance(label) + 14);
        total += widths.back();
    }
    // Labels longer than the cell (other languages) end at its end rather than past the row.
    int x =
        right ? cell.right() + 1 - 4 - total : std::min(cell.left() + 4, cell.right() + 1 - total);
    std::vector<QRect> rects;
    for (int width : widths) {
        rects.emplace_back(x, cell.top(), width, cell.height());
        x += width;
    }
    return rects;
}

} // namespace TerminalLook

CellsHeader::CellsHeader(std::vector<int> widths, std::vector<int> weights, QWidget *parent)
    : QWidget(parent), _widths(std::move(widths)), _weights(std::move(weights))
{
    setFixedHeight(TerminalLook::rowHeight);
}

void CellsHeader::setTitles(const QStringList &titles)
{
    _titles = titles;
    update();
}

void CellsHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), TerminalLook::headerBackground());
    const auto rects = _weights.empty() ? TerminalLook::fixedColumns(rect(), _widths)
                                        : TerminalLook::weightedColumns(rect(), _weights);
    QFont f = font();
    f.setPixelSize(11);
    // Stops at the shorter of columns and titles, so a header without titles paints just its
    // background.
    for (size_t i = 0; i < rects.size() && i < size_t(_titles.size()); ++i)
        TerminalLook::paintCell(
            painter, rects[i],
            Cell{_titles[int(i)], Tone::Secondary, false, _rightAligned.contains(int(i))}, f);
}
