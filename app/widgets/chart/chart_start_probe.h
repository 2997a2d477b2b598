// Start-up measurement for the benchmark script, switched on by the environment variable
// ZOLN_CHART_START_PROBE: when a tab is first painted with its bars, one debug line tells the
// time (epoch ms) and the resident memory, and the next tab not shown yet is switched to; once
// the window around the chart has been painted too, one more line tells that time.
#pragma once

#include <QList>
#include <QObject>
#include <QSet>

class ChartAreaModel;
class QWidget;

class ChartStartProbe : public QObject {
public:
    // Installs itself on `canvas` when the variable is set; does nothing otherwise.
    static void installIfAsked(ChartAreaModel &model, QWidget *canvas);
    // The panels of the window around the chart: the line "window painted" waits until each has
    // been painted and the chart has been painted with its bars. Nothing without a probe.
    static void watchPanels(QWidget *canvas, const QList<QWidget *> &panels);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ChartStartProbe(ChartAreaModel &model, QWidget *canvas);
    void _queue();
    void _report();
    void _reportWindow();

    ChartAreaModel &_model;
    QWidget *_canvas;
    QSet<int> _shown;               // tab indexes painted with bars
    QSet<QWidget *> _panelsToPaint; // panels not painted yet
    bool _panelsKnown = false;
    bool _panelsPainted = false; // every panel painted once since they were known
    bool _windowReported = false;
    bool _reportQueued = false;
};
