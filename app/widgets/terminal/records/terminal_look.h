// How the terminal's tables look: the colours of its tones and the painting of a row of cells,
// shared by the trade and the history tab and their column headers.
#pragma once

#include "widgets/terminal/records/trade_list.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QWidget>

#include <vector>

class QPainter;

namespace TerminalLook {

QColor tone(Tone tone);
QColor background();
QColor headerBackground();
QColor divider();
QString toneCss(Tone tone);

// Column rectangles of a row: a fixed width per column, a width of 0 taking what is left.
std::vector<QRect> fixedColumns(const QRect &row, const std::vector<int> &widths);
// Column rectangles of a row that share its width by weight.
std::vector<QRect> weightedColumns(const QRect &row, const std::vector<int> &weights);

// Draws one cell's text into its rectangle, laid out left to right and mirrored with the
// painter's widget (elided, 4 px padding); a figure (a number, a price, a time) reads left to
// right also in a mirrored row.
void paintCell(QPainter &painter, const QRect &rect, const Cell &cell, QFont font);

// Rectangles of text actions laid side by side inside `cell` (right-aligned when `right`).
std::vector<QRect> actionRects(const QRect &cell, const QStringList &labels, const QFont &font,
                               bool right);

constexpr int rowHeight = 24;

} // namespace TerminalLook

// A column header painted with the same columns as the rows below it.
class CellsHeader : public QWidget {
public:
    // Either `widths` (fixed, 0 = rest) or `weights` is non-empty.
    CellsHeader(std::vector<int> widths, std::vector<int> weights, QWidget *parent = nullptr);
    void setTitles(const QStringList &titles);
    // Columns whose title sits at the right, over right-aligned values.
    void setRightAligned(QList<int> columns) { _rightAligned = std::move(columns); }
    const QStringList &titles() const { return _titles; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<int> _widths;
    std::vector<int> _weights;
    QStringList _titles;
    QList<int> _rightAligned;
};
