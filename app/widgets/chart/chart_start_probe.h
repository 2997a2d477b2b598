// Start-up measurement for the benchmark script, switched on by the environment variable
// ZOLN_CHART_START_PROBE: when a tab is first painted with its bars, one debug line tells the
// time (epoch ms) and the resident memory, and the next tab not shown yet is switched to.
#pragma once

#include <QObject>
#include <QSet>

class ChartAreaModel;
class QWidget;

class ChartStartProbe : public QObject {
public:
    // Installs itself on `canvas` when the variable is set; does nothing otherwise.
    static void installIfAsked(ChartAreaModel &model, QWidget *canvas);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ChartStartProbe(ChartAreaModel &model, QWidget *canvas);
    void _report();

    ChartAreaModel &_model;
    QSet<int> _shown; // tab indexes painted with bars
    bool _reportQueued = false;
};
