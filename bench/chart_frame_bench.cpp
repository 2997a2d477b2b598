// One frame of the chart canvas at 1920×1080 on a raster QImage, painted as the canvas paints it
// (base layer kept by ChartFrameCache, crosshair and tooltip on top): 5,000 bars in memory with
// 500 shown, volume, MA 20, BOLL 20, Ichimoku and a MACD pane. "FullFrame" paints every layer (the
// window moves by one bar before each frame, as a drag-pan does), "Frame" repaints an unchanged
// input, "CrosshairFrame" moves the crosshair before every frame, "BarsChanged" hands a new bar
// list as the live bar does (the one case that recomputes the indicator series). The counter
// "bases" is the share of frames that repainted the base layer.
#include "widgets/chart/painter/chart_frame_cache.h"
#include "widgets/chart/painter/chart_painter.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <random>

namespace {

const QSize frameSize(1920, 1080);

CandleList walk(int count)
{
    std::mt19937_64 random(20261216);
    std::normal_distribution<double> move(0.0, 0.0005);
    std::uniform_real_distribution<double> reach(0.0, 0.0008);
    std::uniform_int_distribution<int> volume(1, 5000);
    CandleList bars;
    bars.reserve(count);
    double close = 1.1;
    for (int i = 0; i < count; ++i) {
        const double open = close;
        close += move(random);
        bars.append({open, std::max(open, close) + reach(random),
                     std::min(open, close) - reach(random), close, double(volume(random)),
                     1'700'000'000 + qint64(i) * 900, false});
    }
    return bars;
}

ChartPaintInput input()
{
    ChartPaintInput in;
    in.candles = walk(5000);
    in.visibleCount = 500;
    in.showVolume = true;
    in.period = QStringLiteral("M15");
    in.symbol = QStringLiteral("EURUSD");
    in.digits = 5;
    in.indicators = {
        IndicatorDef(QStringLiteral("MA"), 20), IndicatorDef(QStringLiteral("BOLL"), 20),
        IndicatorDef(QStringLiteral("Ichimoku"), 9), IndicatorDef(QStringLiteral("MACD"), 12)};
    return in;
}

struct Canvas {
    QImage image{frameSize, QImage::Format_ARGB32_Premultiplied};
    ChartPainter painter;
    ChartFrameCache frames;

    void frame(const ChartPaintInput &in)
    {
        QPainter p(&image);
        frames.paint(p, frameSize, 1.0, in, painter);
    }
    void count(benchmark::State &state, int basesBefore) const
    {
        state.counters["bases"] = benchmark::Counter(frames.baseRepaints() - basesBefore,
                                                     benchmark::Counter::kAvgIterations);
    }
};

void BM_FullFrame(benchmark::State &state)
{
    Canvas canvas;
    ChartPaintInput in = input();
    in.crosshairPos = QPointF(900, 400);
    canvas.frame(in);
    const int before = canvas.frames.baseRepaints();
    for (auto _ : state) {
        in.barOffset = 1 - in.barOffset;
        canvas.frame(in);
    }
    canvas.count(state, before);
}

void BM_Frame(benchmark::State &state)
{
    Canvas canvas;
    ChartPaintInput in = input();
    in.crosshairPos = QPointF(900, 400);
    canvas.frame(in);
    const int before = canvas.frames.baseRepaints();
    for (auto _ : state)
        canvas.frame(in);
    canvas.count(state, before);
}

void BM_CrosshairFrame(benchmark::State &state)
{
    Canvas canvas;
    ChartPaintInput in = input();
    canvas.frame(in);
    const int before = canvas.frames.baseRepaints();
    int step = 0;
    for (auto _ : state) {
        in.crosshairPos = QPointF(100 + (step * 37) % 1700, 100 + (step * 13) % 600);
        ++step;
        canvas.frame(in);
    }
    canvas.count(state, before);
}

void BM_BarsChanged(benchmark::State &state)
{
    Canvas canvas;
    ChartPaintInput in = input();
    canvas.frame(in);
    const int before = canvas.frames.baseRepaints();
    for (auto _ : state) {
        CandleList next = in.candles;
        next.last().close += 0.00001; // a new list, as every live tick makes
        in.candles = std::move(next);
        canvas.frame(in);
    }
    canvas.count(state, before);
}

} // namespace

BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_CrosshairFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BarsChanged)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the axis texts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
