// A plain candle view of the chart area's bars: the visible window's candles, a price scale, the
// last price and the loading cover; drag to pan (older history pages in at the left edge), wheel
// to zoom. It stands in until the full chart painter takes its place.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class ChartAreaModel;

class PlainCandleCanvas : public QWidget {
    Q_OBJECT
public:
    PlainCandleCanvas(ChartAreaModel &model, std::function<QString(const QString &)> t,
                      QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    double _barWidth() const;

    ChartAreaModel &_model;
    std::function<QString(const QString &)> _t;
    std::optional<double> _panStartX;
    int _panStartOffset = 0;
};
