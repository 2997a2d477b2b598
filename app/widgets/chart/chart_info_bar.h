// The info bar over the chart: the symbol, the period chip, the eight period buttons, the
// indicator labels, the last bar's prices and the change since the oldest bar in memory.
#pragma once

#include <QLabel>
#include <QWidget>

#include <functional>

class ChartAreaModel;
class QHBoxLayout;
class QToolButton;

// A text of fields parted by two spaces (the indicator labels, the last bar's prices) that shows
// as many of its fields as fit whole in the room it is given, so that no figure is cut part-way.
class WholeFields : public QLabel {
public:
    // `leansToEnd`: what room is left over goes before the fields rather than after them;
    // `keepsFirst`: the first field is shown however short the room.
    WholeFields(bool leansToEnd, bool keepsFirst, QWidget *parent);
    void setFields(const QString &all);     // "O:…  H:…  L:…  C:…"
    QSize sizeHint() const override;        // room for all of them
    QSize minimumSizeHint() const override; // room for the first, or none

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    static QString separator() { return QStringLiteral("  "); }
    void _fit();
    bool _leansToEnd;
    bool _keepsFirst;
    QString _all;
};

class ChartInfoBar : public QWidget {
    Q_OBJECT
public:
    ChartInfoBar(ChartAreaModel &model, QWidget *parent = nullptr);
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _shareRoom(); // what the row lacks is taken from the prices first, then the indicators
    ChartAreaModel &_model;
    QLabel *_symbol = nullptr;
    QLabel *_periodChip = nullptr;
    QList<QToolButton *> _periods;
    WholeFields *_indicators = nullptr;
    WholeFields *_prices = nullptr;
    QLabel *_change = nullptr;
};
