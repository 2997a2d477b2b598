/*
 * Wraps the tabs into rows, paints them and finds the one under a click. _relayout() refreshes
 * _rects after a change of texts, size, font or direction. Painting and clicks both go through
 * tabRect(), which converts the left-to-right layout to screen positions, so a tab is hit exactly
 * where it is drawn.
 */
#include "widgets/market/category_bar.h"

#include "ui/colors.h"
#include "ui/right_to_left.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kTabRowHeight = 28;
constexpr int kTabPadding = 8; // on each side of a tab's text
constexpr int kTabUnderline = 2;

} // namespace

CategoryBar::CategoryBar(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

void CategoryBar::setTabs(const QStringList &texts)
{
    _texts = texts;
    // With fewer tabs the choice falls back to the last one, and to -1 when none are left.
    if (_current >= count())
        _current = count() - 1;
    _relayout();
}

void CategoryBar::setCurrentIndex(int index)
{
    _current = index >= 0 && index < count() ? index : -1;
    update();
}

QRect CategoryBar::tabRect(int index) const
{
    if (index < 0 || index >= _rects.size())
        return {};
    return RightToLeft::onScreen(this, _rects[index]);
}

namespace {

// The tabs of `widths` laid out in rows no wider than `width`, a tab beginning a row when it
// would pass the end.
QList<QRect> wrapped(const QList<int> &widths, int width)
{
    QList<QRect> rects;
    int x = 0, y = 0;
    for (int w : widths) {
        // The x > 0 test keeps a tab wider than the bar from leaving an empty row before it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kTabRowHeight;
        }
        rects << QRect(x, y, w, kTabRowHeight);
        x += w;
    }
    return rects;
}

int rowsOf(const QList<QRect> &rects)
{
    return rects.isEmpty() ? 1 : rects.last().top() / kTabRowHeight + 1;
}

} // namespace

QList<QRect> CategoryBar::_layOut(int width) const
{
    const QFontMetrics metrics(font());
    QList<int> widths;
    for (const QString &text : _texts)
        widths << metrics.horizontalAdvance(text) + 2 * kTabPadding;
    // The narrowest width that needs no more rows, so the rows come out about equally long.
    const int rows = rowsOf(wrapped(widths, width));
    // Binary search, valid because a wider bar never needs more rows. Tabs of 50, 50, 50, 50 and
    // 20 in 160 wrap as 150 and 70; the search ends at 120, giving 100 and 120. It starts at the
    // widest tab, so no tab exceeds the width found.
    int low = widths.isEmpty() ? 0 : *std::max_element(widths.begin(), widths.end());
    int high = std::max(low, width);
    while (rows > 1 && low < high) {
        const int middle = (low + high) / 2;
        if (rowsOf(wrapped(widths, middle)) <= rows)
            high = middle;
        else
            low = middle + 1;
    }
    return wrapped(widths, rows > 1 ? high : width);
}

int CategoryBar::heightForWidth(int width) const
{
    const QList<QRect> rects = _layOut(width);
    // QRect::bottom() is the last pixel inside, hence the + 1.
    return rects.isEmpty() ? kTabRowHeight : rects.last().bottom() + 1;
}

QSize CategoryBar::sizeHint() const
{
    const QList<QRect> oneRow = _layOut(QWIDGETSIZE_MAX);
    return {oneRow.isEmpty() ? 0 : oneRow.last().right() + 1, kTabRowHeight};
}

QSize CategoryBar::minimumSizeHint() const
{
    return {0, kTabRowHeight};
}

void CategoryBar::_relayout()
{
    _rects = _layOut(width());
    const int height = heightForWidth(width());
    // setFixedHeight() can cause a resize that leads back here; the test ends that loop once the
    // height matches.
    if (height != this->height())
        setFixedHeight(height);
    updateGeometry();
    update();
}

void CategoryBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _relayout();
}

void CategoryBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        _relayout();
}

void CategoryBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (int i = 0; i < count(); ++i) {
        const QRect onScreen = tabRect(i);
        const bool chosen = i == _current;
        p.setPen(chosen ? Colors::accent : palette().color(QPalette::WindowText));
        p.drawText(onScreen, Qt::AlignCenter, _texts[i]);
        if (chosen)
            p.fillRect(onScreen.left(), onScreen.bottom() - kTabUnderline + 1, onScreen.width(),
                       kTabUnderline, Colors::accent);
    }
}

void CategoryBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < count(); ++i)
        if (tabRect(i).contains(event->position().toPoint())) {
            // The choice is made before the signal, so a listener already reads the new
            // currentIndex(). Tapping the chosen tab emits again.
            setCurrentIndex(i);
            emit tabBarClicked(i);
            return;
        }
}
