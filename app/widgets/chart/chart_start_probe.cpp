#include "widgets/chart/chart_start_probe.h"

#include "base/diagnostics.h"
#include "widgets/chart/chart_area_model.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

namespace {

// VmRSS of this process in MB, or -1 where the system does not tell it this way.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

const QString probeName = QStringLiteral("chartStartProbe");

void probeLine(const QString &text)
{
    Diagnostics::debugLine(QStringLiteral("ChartStart"), text);
}

} // namespace

void ChartStartProbe::installIfAsked(ChartAreaModel &model, QWidget *canvas)
{
    if (qEnvironmentVariableIsSet("ZOLN_CHART_START_PROBE"))
        new ChartStartProbe(model, canvas);
}

void ChartStartProbe::watchPanels(QWidget *canvas, const QList<QWidget *> &panels)
{
    QObject *found =
        canvas ? canvas->findChild<QObject *>(probeName, Qt::FindDirectChildrenOnly) : nullptr;
    auto *probe = static_cast<ChartStartProbe *>(found);
    if (!probe || probe->_panelsKnown)
        return;
    probe->_panelsKnown = true;
    for (QWidget *panel : panels) {
        if (!panel)
            continue;
        probe->_panelsToPaint.insert(panel);
        connect(panel, &QObject::destroyed, probe,
                [probe, panel] { probe->_panelsToPaint.remove(panel); });
    }
    probe->_panelsPainted = probe->_panelsToPaint.isEmpty();
    // A panel covered by its own children gets no paint event of its own: any of its widgets
    // painted counts.
    if (!probe->_panelsPainted)
        qApp->installEventFilter(probe);
}

ChartStartProbe::ChartStartProbe(ChartAreaModel &model, QWidget *canvas)
    : QObject(canvas), _model(model), _canvas(canvas)
{
    setObjectName(probeName);
    canvas->installEventFilter(this);
}

bool ChartStartProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint)
        return false;
    if (watched != _canvas) {
        auto *painted = qobject_cast<QWidget *>(watched);
        for (auto panel = _panelsToPaint.begin(); painted && panel != _panelsToPaint.end();) {
            QWidget *widget = *panel;
            panel = widget == painted || widget->isAncestorOf(painted) ? _panelsToPaint.erase(panel)
                                                                       : std::next(panel);
        }
        if (!_panelsPainted && _panelsToPaint.isEmpty()) {
            _panelsPainted = true;
            qApp->removeEventFilter(this);
            if (!_shown.isEmpty())
                _queue(); // the chart had its bars before the last panel was painted
        }
        return false;
    }
    // The paint event comes before the painting: the line is written once it has been done.
    if (_model.tabLoaded() && !_shown.contains(_model.activeTab()))
        _queue();
    return false;
}

void ChartStartProbe::_queue()
{
    if (_reportQueued)
        return;
    _reportQueued = true;
    QTimer::singleShot(0, this, &ChartStartProbe::_report);
}

void ChartStartProbe::_report()
{
    _reportQueued = false;
    const int tab = _model.activeTab();
    const bool firstOfTab = _model.tabLoaded() && !_shown.contains(tab);
    if (firstOfTab) {
        _shown.insert(tab);
        probeLine(QStringLiteral("tab %1 %2 %3 painted epoch_ms=%4 rss_mb=%5")
                      .arg(tab)
                      .arg(_model.activeSymbol(), _model.activePeriod())
                      .arg(QDateTime::currentMSecsSinceEpoch())
                      .arg(residentMb(), 0, 'f', 1));
    }
    // Before the next tab is switched to: the frame just painted held the first bars.
    _reportWindow();
    if (!firstOfTab)
        return;
    for (int next = 0; next < _model.tabs().size(); ++next) {
        if (!_shown.contains(next)) {
            _model._switchTab(next);
            return;
        }
    }
    probeLine(QStringLiteral("all tabs shown"));
}

void ChartStartProbe::_reportWindow()
{
    if (_windowReported || !_panelsKnown || !_panelsPainted || _shown.isEmpty())
        return;
    _windowReported = true;
    probeLine(
        QStringLiteral("window painted epoch_ms=%1").arg(QDateTime::currentMSecsSinceEpoch()));
}
