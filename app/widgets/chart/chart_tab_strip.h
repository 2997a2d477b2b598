// The strip of chart tabs over the chart: one entry per tab ("EURUSD M15" and a close mark), the
// active one underlined in the accent colour, and an add mark after the last; scrolls sideways
// when it does not fit. It only tells what was tapped.
#pragma once

#include "widgets/chart/chart_area_model.h"

#include <QScrollArea>

class QHBoxLayout;

class ChartTabStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit ChartTabStrip(QWidget *parent = nullptr);

    // Rebuilt only when the tabs or the active one changed.
    void setTabs(const QList<ChartTab> &tabs, int activeTab);

signals:
    void tabClicked(int index);
    void closeClicked(int index);
    void addClicked();

private:
    QWidget *_entry(const ChartTab &tab, int index, bool active);

    QWidget *_row = nullptr;
    QHBoxLayout *_layout = nullptr;
    QList<ChartTab> _shown;
    int _shownActive = -1;
};
