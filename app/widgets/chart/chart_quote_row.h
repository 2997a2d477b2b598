// The quote row over the chart: bid and ask boxes that open the order dialog, and the spread.
#pragma once

#include <QWidget>

#include <functional>

class ChartAreaModel;
class QLabel;
class QToolButton;

class ChartQuoteRow : public QWidget {
    Q_OBJECT
public:
    ChartQuoteRow(ChartAreaModel &model, std::function<QString(const QString &)> t,
                  QWidget *parent = nullptr);
    void refresh();

signals:
    void orderDialogRequested(); // `_openOrderDialog`: no side, price, stop loss or take profit

private:
    ChartAreaModel &_model;
    std::function<QString(const QString &)> _t;
    QToolButton *_bid = nullptr;
    QToolButton *_ask = nullptr;
    QLabel *_spread = nullptr;
};
