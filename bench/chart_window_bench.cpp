// The chart area shown in a window of an X11 display (the xcb platform), its canvas 1920×1080,
// painted as the terminal paints it: the bars and indicators of the frame bench, loaded through
// the chart's feed (loaded bars carry no volume, so the pane shows its notice). One iteration is
// a pointer event sent to the canvas, the repaint it asks for (the widgets paint the dirty part
// into the window's backing store, which puts that part to the window) and a round trip to the X
// server, so that each figure also holds the server's copy of the pixels put.
// "WindowCrosshair" moves the pointer over the chart, "WindowFullFrame" drags the chart by one bar
// each way in turn (every layer is painted anew). The argument is the width in pixels of a strip
// left of the chart area, which moves the canvas within the backing store's rows; the counters
// tell the canvas's place in its backing store (`offset`: bytes from the start of a page to its
// first pixel) and the share of the canvas painted per frame (`painted`).
#include "chart_bench_bars.h"

#include "services/desktop/language_service.h"
#include "widgets/chart/chart_area.h"
#include "widgets/chart/chart_canvas.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdio>
#include <memory>

namespace {

const QSize canvasSize(1920, 1080);

ChartFeed walkFeed()
{
    Json rows = Json::array();
    for (const Candle &bar : chart_bench::walk())
        rows.push_back({{"time", *bar.time},
                        {"open", bar.open},
                        {"high", bar.high},
                        {"low", bar.low},
                        {"close", bar.close}});
    ChartFeed feed;
    feed.klinePage = [rows](QString, std::optional<qint64>, QString,
                            int) -> QCoro::Task<KlinePage> {
        KlinePage page;
        page.candles = rows;
        page.hasMore = false;
        co_return page;
    };
    feed.quote = [](QString) -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; };
    return feed;
}

// Counts the canvas's paint events and the pixels they cover.
class PaintCount : public QObject {
public:
    qint64 events = 0;
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++events;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

class Window {
public:
    explicit Window(int strip)
    {
        ChartTimings timings;
        timings.quotePoll = std::chrono::hours(1);
        timings.refetchDelay = std::chrono::hours(1);
        const qint64 newest =
            chart_bench::firstBarTime + (chart_bench::barCount - 1) * chart_bench::barSeconds;
        timings.nowMs = [newest] { return newest * 1000 + 1000; };
        auto *row = new QHBoxLayout(&_top);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        if (strip > 0) {
            auto *side = new QWidget(&_top);
            side->setFixedWidth(strip);
            row->addWidget(side);
        }
        _area = new ChartArea(_key, _language, &_top, walkFeed(), ChartAutoStore{}, timings);
        row->addWidget(_area);
        _top.resize(strip + canvasSize.width(), canvasSize.height() + 100);
        _top.show();
        ChartAreaModel &model = _area->model();
        _waitFor([&] { return model.tabLoaded(); });
        for (const IndicatorDef &indicator : chart_bench::indicators())
            model.addIndicator(indicator);
        if (!model.showVolume())
            model.toggleVolume();
        while (model.visibleBars() < chart_bench::shownBars)
            model.zoomOut();
        const int header = _area->height() - canvas()->height();
        _top.resize(strip + canvasSize.width(), canvasSize.height() + header);
        canvas()->installEventFilter(&_paints);
        _waitFor([&] {
            return canvas()->size() == canvasSize && _top.windowHandle()->isExposed() &&
                   _paints.events > 0;
        });
        _paint();
    }

    ChartCanvas *canvas() const { return _area->canvas(); }
    ChartAreaModel &model() const { return _area->model(); }

    // Bytes from the start of a page to the canvas's first pixel in the backing store.
    qint64 offset() const
    {
        auto *image = dynamic_cast<QImage *>(_top.backingStore()->paintDevice());
        if (!image)
            return -1;
        const QPoint at = canvas()->mapTo(&_top, QPoint(0, 0)) * image->devicePixelRatio();
        const auto first = reinterpret_cast<quintptr>(image->constScanLine(at.y())) + at.x() * 4;
        return qint64(first % 4096);
    }

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, canvas()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &event);
    }
    // The repaint asked for, and the X server's round trip.
    void frame() { _paint(); }

    void count(benchmark::State &state, qint64 eventsBefore, qint64 pixelsBefore) const
    {
        state.counters["offset"] = double(offset());
        state.counters["paints"] = benchmark::Counter(double(_paints.events - eventsBefore),
                                                      benchmark::Counter::kAvgIterations);
        state.counters["painted"] = benchmark::Counter(
            double(_paints.pixels - pixelsBefore) / (canvasSize.width() * canvasSize.height()),
            benchmark::Counter::kAvgIterations);
    }
    qint64 events() const { return _paints.events; }
    qint64 pixels() const { return _paints.pixels; }

private:
    template <class Done> void _waitFor(Done done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!done()) {
            std::fprintf(stderr, "the chart did not get ready\n");
            std::exit(2);
        }
    }
    void _paint()
    {
        QCoreApplication::sendPostedEvents();
        auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *connection = x11->connection();
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    LanguageService _language;
    ChartAreaKey _key;
    QWidget _top;
    ChartArea *_area = nullptr;
    PaintCount _paints;
};

std::unique_ptr<Window> shown; // closed before the application ends
int shownStrip = -1;

Window &window(int strip)
{
    if (!shown || shownStrip != strip) {
        shown.reset();
        shown = std::make_unique<Window>(strip);
        shownStrip = strip;
    }
    return *shown;
}

void BM_WindowCrosshair(benchmark::State &state)
{
    Window &w = window(int(state.range(0)));
    const qint64 events = w.events(), pixels = w.pixels();
    int step = 0;
    for (auto _ : state) {
        const QPointF at(100 + (step * 37) % 1700, 100 + (step * 13) % 600);
        ++step;
        w.send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        w.frame();
    }
    w.count(state, events, pixels);
}

void BM_WindowFullFrame(benchmark::State &state)
{
    Window &w = window(int(state.range(0)));
    const QPointF start(960, 500);
    // A little more than one bar's width: each move pans the chart by one bar.
    const double bar =
        (canvasSize.width() - ChartGeometry::priceAxisWidth) / chart_bench::shownBars;
    const QPointF next = start + QPointF(bar * 1.2, 0);
    w.send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    w.frame();
    const qint64 events = w.events(), pixels = w.pixels();
    bool away = false;
    for (auto _ : state) {
        away = !away;
        w.send(QEvent::MouseMove, away ? next : start, Qt::NoButton, Qt::LeftButton);
        w.frame();
    }
    w.count(state, events, pixels);
    w.send(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
    w.frame();
}

} // namespace

BENCHMARK(BM_WindowFullFrame)
    ->Arg(0)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WindowCrosshair)
    ->Arg(0)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "chart_window_bench paints on an X11 display: set DISPLAY\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shown.reset();
    return 0;
}
