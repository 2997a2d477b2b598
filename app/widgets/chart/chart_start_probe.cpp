#include "widgets/chart/chart_start_probe.h"

#include "base/diagnostics.h"
#include "widgets/chart/chart_area_model.h"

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

} // namespace

void ChartStartProbe::installIfAsked(ChartAreaModel &model, QWidget *canvas)
{
    if (qEnvironmentVariableIsSet("ZOLN_CHART_START_PROBE"))
        new ChartStartProbe(model, canvas);
}

ChartStartProbe::ChartStartProbe(ChartAreaModel &model, QWidget *canvas)
    : QObject(canvas), _model(model)
{
    canvas->installEventFilter(this);
}

bool ChartStartProbe::eventFilter(QObject *, QEvent *event)
{
    // The paint event comes before the painting: the line is written once it has been done.
    if (event->type() == QEvent::Paint && _model.tabLoaded() &&
        !_shown.contains(_model.activeTab()) && !_reportQueued) {
        _reportQueued = true;
        QTimer::singleShot(0, this, &ChartStartProbe::_report);
    }
    return false;
}

void ChartStartProbe::_report()
{
    _reportQueued = false;
    const int tab = _model.activeTab();
    _shown.insert(tab);
    Diagnostics::debugLine(QStringLiteral("ChartStart"),
                           QStringLiteral("tab %1 %2 %3 painted epoch_ms=%4 rss_mb=%5")
                               .arg(tab)
                               .arg(_model.activeSymbol(), _model.activePeriod())
                               .arg(QDateTime::currentMSecsSinceEpoch())
                               .arg(residentMb(), 0, 'f', 1));
    for (int next = 0; next < _model.tabs().size(); ++next) {
        if (!_shown.contains(next)) {
            _model._switchTab(next);
            return;
        }
    }
    Diagnostics::debugLine(QStringLiteral("ChartStart"), QStringLiteral("all tabs shown"));
}
