// One frame of the chart canvas at 1920×1080 on a raster QImage, painted as the canvas paints it
// (base layer kept by ChartFrameCache, crosshair and tooltip on top): the bars and indicators of
// chart_bench_bars.h. "FullFrame" paints every layer (the window moves by one bar before each
// frame, as a drag-pan does), "Frame" repaints an unchanged input, "CrosshairFrame" moves the
// crosshair before every frame and paints what the move asks for, as the canvas does (the whole
// frame where the frame cache cannot tell the crosshair's parts), "BarsChanged" hands a new bar
// list as the live bar does (the one case that recomputes the indicator series). The counter
// "bases" is the share of frames that repainted the base layer.
// The argument places the target: 0 as QImage allocates it on the heap (16 bytes into a page);
// 1 and 2 as the window's backing store places the canvas, in a page-aligned image of the window
// (the xcb backing store maps its image in shared memory), below the chart area's strips, 2 beside
// a 4 px strip. The counter "offset" is the byte of its page that the target's first pixel is at.
#include "chart_bench_bars.h"

#include "widgets/chart/painter/chart_frame_cache.h"
#include "widgets/chart/painter/chart_painter.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace {

const QSize frameSize(1920, 1080);
constexpr int stripsHeight = 93; // the chart area's tab strip, info bar and quote row

ChartPaintInput input()
{
    ChartPaintInput in;
    in.candles = chart_bench::walk();
    in.visibleCount = chart_bench::shownBars;
    in.showVolume = true;
    in.period = QStringLiteral("M15");
    in.symbol = QStringLiteral("EURUSD");
    in.digits = 5;
    in.indicators = chart_bench::indicators();
    return in;
}

QImage placedTarget(int placement)
{
    if (placement == 0)
        return QImage(frameSize, QImage::Format_ARGB32_Premultiplied);
    const int left = placement == 2 ? 4 : 0;
    const qsizetype stride = qsizetype(frameSize.width() + left) * 4;
    const std::size_t bytes =
        std::size_t(stride) * std::size_t(frameSize.height() + stripsHeight) + 4095;
    void *window = std::aligned_alloc(4096, bytes / 4096 * 4096);
    auto *first = static_cast<uchar *>(window) + stripsHeight * stride + left * 4;
    return QImage(first, frameSize.width(), frameSize.height(), stride,
                  QImage::Format_ARGB32_Premultiplied, std::free, window);
}

// What a pointer move asks to repaint: the crosshair's parts, or the whole frame where the frame
// cache cannot tell them.
template <class Frames>
QRegion movedArea(Frames &frames, const ChartPaintInput &in, ChartPainter &painter)
{
    QRegion area;
    if constexpr (requires { frames.moveCrosshair(QSizeF(frameSize), in, painter); })
        for (const QRect &r : frames.moveCrosshair(QSizeF(frameSize), in, painter))
            area += r;
    return area;
}

template <class Frames>
void paintArea(Frames &frames, QPainter &p, const ChartPaintInput &in, ChartPainter &painter,
               const QRegion &area)
{
    if constexpr (requires { frames.moveCrosshair(QSizeF(frameSize), in, painter); })
        frames.paint(p, frameSize, 1.0, in, painter, area);
    else
        frames.paint(p, frameSize, 1.0, in, painter);
}

struct Canvas {
    explicit Canvas(int placement) : image(placedTarget(placement)) {}
    QImage image;
    ChartPainter painter;
    ChartFrameCache frames;

    void frame(const ChartPaintInput &in, const QRegion &area = {})
    {
        QPainter p(&image);
        if (!area.isEmpty())
            p.setClipRegion(area);
        paintArea(frames, p, in, painter, area);
    }
    void count(benchmark::State &state, int basesBefore) const
    {
        state.counters["bases"] = benchmark::Counter(frames.baseRepaints() - basesBefore,
                                                     benchmark::Counter::kAvgIterations);
        state.counters["offset"] = double(reinterpret_cast<quintptr>(image.constBits()) % 4096);
    }
};

void BM_FullFrame(benchmark::State &state)
{
    Canvas canvas(int(state.range(0)));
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
    Canvas canvas(int(state.range(0)));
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
    Canvas canvas(int(state.range(0)));
    ChartPaintInput in = input();
    canvas.frame(in);
    const int before = canvas.frames.baseRepaints();
    int step = 0;
    for (auto _ : state) {
        in.crosshairPos = QPointF(100 + (step * 37) % 1700, 100 + (step * 13) % 600);
        ++step;
        canvas.frame(in, movedArea(canvas.frames, in, canvas.painter));
    }
    canvas.count(state, before);
}

void BM_BarsChanged(benchmark::State &state)
{
    Canvas canvas(int(state.range(0)));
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

void placements(benchmark::internal::Benchmark *bench)
{
    bench->DenseRange(0, 2)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_FullFrame)->Apply(placements);
BENCHMARK(BM_Frame)->Apply(placements);
BENCHMARK(BM_CrosshairFrame)->Apply(placements);
BENCHMARK(BM_BarsChanged)->Apply(placements);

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
