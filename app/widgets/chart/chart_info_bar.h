// The info bar over the chart: the symbol, the period chip, the eight period buttons, the
// indicator labels, the last bar's prices and the change since the oldest bar in memory.
#pragma once

#include <QLabel>
#include <QWidget>

#include <functional>

class ChartAreaModel;
class QHBoxLayout;
class QToolButton;

// The last bar's prices: where the row is short of room they give way first and show as many of
// their fields as fit whole, so that no figure is ever cut part-way and the change after them
// stays whole.
class PriceFields : public QLabel {
public:
    using QLabel::QLabel;
    void setFields(const QString &all);     // "O:…  H:…  L:…  C:…"
    QSize sizeHint() const override;        // room for all of them
    QSize minimumSizeHint() const override; // room for the first

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    static QString separator() { return QStringLiteral("  "); }
    void _fit();
    QString _all;
};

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
    PriceFields *_prices = nullptr;
    QLabel *_change = nullptr;
};
