// Reading the picture of a widget where its parts are painted, for the cases that save a
// screenshot: what the picture shows is checked at the places it shows it.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

// `widget` as grab() paints it, children included, in 32-bit ARGB.
inline QImage grabbed(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// What the screen shows of `widget`: its window's backing store, as the widgets last painted it
// (grab() paints afresh and so cannot show what a stale or wrongly set painter left there).
inline QImage onScreen(QWidget *widget)
{
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return widget->screen()
        ->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// Where `rect` of `part` lies in the picture of `root`, an ancestor of `part` (or `part` itself).
inline QRect placeIn(const QWidget *root, const QWidget *part, QRect rect)
{
    return QRect(part->mapTo(root, rect.topLeft()), rect.size());
}

// The colour the picture of `root` shows at `at` of `part`.
inline QColor pixelOf(const QImage &shot, const QWidget *root, const QWidget *part, QPoint at)
{
    return shot.pixelColor(part->mapTo(root, at));
}

// The pixels of `area` that stand out from `ground` by more than `least` over the three
// channels: the text and marks drawn on a plain fill.
inline int inkedPixels(const QImage &shot, QRect area, QColor ground, int least = 60)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            count += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                         std::abs(c.blue() - ground.blue()) >
                     least;
        }
    return count;
}

// The pixels in which two pictures of one size differ by more than `least` over the three
// channels; -1 when their sizes differ.
inline int differingPixels(const QImage &a, const QImage &b, int least = 0)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            count += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                         std::abs(p.blue() - q.blue()) >
                     least;
        }
    return count;
}

// The pixels of the picture of `widget` within `least` of `colour` over the three channels: where
// it paints in that colour (a text's ink, a fill, a border).
inline int pixelsNear(QWidget *widget, const QColor &colour, int least = 60)
{
    const QImage shot = grabbed(widget);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            count += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                         std::abs(c.blue() - colour.blue()) <=
                     least;
        }
    return count;
}

// Whether `widget` paints in `colour` at all: its text's ink, where the text is all it draws in
// that colour.
inline bool paintsIn(QWidget *widget, const QColor &colour, int least = 60)
{
    return pixelsNear(widget, colour, least) >= 5;
}
