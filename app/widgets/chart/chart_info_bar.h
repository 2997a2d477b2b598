// The info bar over the chart: the symbol, the period chip, the eight period buttons, the
// indicator labels, the last bar's prices and the change since the oldest bar in memory.
#pragma once

#include <QWidget>

#include <functional>

class ChartAreaModel;
class QHBoxLayout;
class QLabel;
class QToolButton;

class ChartInfoBar : public QWidget {
    Q_OBJECT
public:
    ChartInfoBar(ChartAreaModel &model, QWidget *parent = nullptr);
    void refresh();

private:
    ChartAreaModel &_model;
    QLabel *_symbol = nullptr;
    QLabel *_periodChip = nullptr;
    QList<QToolButton *> _periods;
    QLabel *_indicators = nullptr;
    QLabel *_prices = nullptr;
    QLabel *_change = nullptr;
};
