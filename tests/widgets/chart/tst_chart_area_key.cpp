/*
 * Checks that a key hands out a chart's operations interface while that chart exists and null
 * otherwise. A recording chart stands in for the real widget: the test attaches it, calls two
 * operations through the pointer the key returns, reads them back from the chart's own list, then
 * deletes the chart and asks the key again.
 */
#include "widgets/chart/chart_area_state.h"

#include <QTest>

class TestChartAreaKey : public QObject {
    Q_OBJECT
private slots:
    void reachesStateOnlyWhileChartAreaLives();
};

namespace {
// A chart area that records the operations the main window sends it.
class RecordingChart : public QObject, public ChartAreaState {
public:
    // One entry per recorded call, in call order, with the argument after a space:
    // switchPeriod("H1") appends "period H1". Operations with an empty body leave no trace here.
    QStringList calls;
    void openSymbol(const QString &symbol) override { calls << "open " + symbol; }
    void switchSymbol(const QString &symbol) override { calls << "symbol " + symbol; }
    void switchPeriod(const QString &period) override { calls << "period " + period; }
    void _showNewChartDialog() override {}
    QString activeSymbol() const override { return "XAUUSD"; }
    QString activePeriod() const override { return "H4"; }
    void showIndicatorByCode(const QString &) override {}
    void addIndicator(const IndicatorDef &) override {}
    void setDrawTool(const QString &) override {}
    void zoomIn() override { calls << "zoomIn"; }
    void zoomOut() override {}
    void toggleVolume() override {}
    void toggleGrid() override {}
    void toggleCrosshair() override {}
    void toggleChartShift() override {}
    void toggleAutoScroll() override {}
    bool showVolume() const override { return false; }
    bool showGrid() const override { return true; }
    bool chartShift() const override { return false; }
    bool autoScroll() const override { return true; }
    ChartProperties chartProperties() const override { return {}; }
    void setChartProperties(const ChartProperties &) override {}
    // The co_return makes this a coroutine, so a caller can await it; it finishes without waiting
    // for anything.
    QCoro::Task<> refreshCandles() override { co_return; }
    Json getChartData() const override { return {{"symbol", "XAUUSD"}}; }
    QString applyTemplate(const Json &) override { return {}; }
    Json exportWorkspaceState() const override { return Json::object(); }
    QCoro::Task<QString> loadWorkspaceState(Json) override { co_return QString(); }
    void saveChart() override {}
    std::optional<QString> exportChartPng() override { return std::nullopt; }
};
} // namespace

void TestChartAreaKey::reachesStateOnlyWhileChartAreaLives()
{
    ChartAreaKey key;
    QCOMPARE(key.state(), nullptr);
    auto *chart = new RecordingChart;
    // The same object goes in twice, since it is both the QObject and the ChartAreaState.
    key.attach(chart, chart);
    ChartAreaState *state = key.state();
    QCOMPARE(state, static_cast<ChartAreaState *>(chart)); // the attached chart, not a copy
    state->switchPeriod("H1");
    state->zoomIn();
    QCOMPARE(chart->calls, QStringList({"period H1", "zoomIn"}));
    // No detach call precedes this: the key has to notice the destruction itself. From here on
    // `state` and `chart` dangle, so only the key may be asked.
    delete chart;
    QCOMPARE(key.state(), nullptr); // a caller now skips the operation
}

// No widget is created, so a QCoreApplication is enough and the test needs no display.
QTEST_GUILESS_MAIN(TestChartAreaKey)
#include "tst_chart_area_key.moc"
