// The chart canvas: the painted chart of the active tab, the loading cover while the tab loads,
// the stale-data banner after repeated failures, and the pointer and wheel gestures.
#pragma once

#include "widgets/chart/chart_gestures.h"
#include "widgets/chart/painter/chart_frame_cache.h"
#include "widgets/chart/painter/chart_painter.h"

#include <QWidget>

#include <functional>

class ChartAreaModel;
class ChartLoadingCover;
class ChartStaleBanner;

class ChartCanvas : public QWidget {
    Q_OBJECT
public:
    ChartCanvas(ChartAreaModel &model, std::function<QString(const QString &)> t,
                QWidget *parent = nullptr);

    // What the painter is given for the model's state and a crosshair position; the PNG export
    // paints from the same value.
    static ChartPaintInput paintInput(const ChartAreaModel &model,
                                      std::optional<QPointF> crosshairPos);

    void refresh(); // after a change of the model: cover, banner, cursor, a repaint
    // What the canvas shows, without the crosshair, painted at `pixelRatio` device pixels per
    // logical pixel: the chart, and the loading cover and stale-data banner while they are shown.
    QImage picture(qreal pixelRatio);
    ChartGestures &gestures() { return _gestures; }
    ChartPainter &painter() { return _painter; }

signals:
    void contextMenuRequested(QPoint windowPos);
    void oneClickRequested(QPoint windowPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QPoint _windowPos(QPointF pos) const;
    void _layoutCovers();
    void _paintChart(QPainter &p, std::optional<QPointF> crosshairPos);
    void _update(const QList<QRect> &parts);

    ChartAreaModel &_model;
    std::function<QString(const QString &)> _t;
    ChartPainter _painter;
    ChartFrameCache _frames;
    ChartGestures _gestures;
    ChartLoadingCover *_cover = nullptr;
    ChartStaleBanner *_banner = nullptr;
};
