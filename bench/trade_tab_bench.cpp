// One order poll of the trade tab, from the two answers' bytes to the painted rows: 500 positions
// in 40 symbols and 200 pending orders (about 210 kB of JSON), read into envelopes as the trade
// client reads a reply, turned into rows, tested for a change, applied to the tab's list model and
// painted in a shown tab of 1280×560 (about 21 rows in view) on the platform Qt runs on (offscreen
// unless QT_QPA_PLATFORM says otherwise). "Unchanged" is a poll whose answers equal the shown
// ones (it must touch and paint no row); "moved" changes every position's price and profit, as a
// live market does between polls. CPU is the time of the UI thread alone; the counter `allCpu` is
// that of every thread, and `paints` the paint events of the list per poll.
#include "services/trade/trade_api_service.h"
#include "widgets/terminal/order_poll.h"
#include "widgets/terminal/trade_tab.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QTemporaryDir>
#include <QWindow>

#include <qcoro/qcorotask.h>

#include <ctime>

namespace {

Json orderMap(int i, int symbols, bool open, double drift)
{
    const double price = 1.1 + i * 1e-4;
    Json map{{"id", (open ? 100000 : 200000) + i},
             {"order_id", (open ? 100000 : 200000) + i},
             {"order_number", (open ? "ZD" : "ZP") + std::to_string(100000 + i)},
             {"symbol", "SYM" + std::to_string(i % symbols)},
             {"side", i % 3 ? "buy" : "sell"},
             {"lots", 0.1 * (1 + i % 5)},
             {"price", open ? price + drift : price - 0.01},
             {"stop_loss", 0.0},
             {"take_profit", 1.3},
             {"status", open ? "open" : "pending"},
             {"swap_total", open ? -0.5 : 0.0},
             {"created_at", "2024-03-05T10:15:30.000Z"}};
    if (open) {
        map["open_price"] = price;
        map["current_price"] = price + drift;
        map["profit"] = (i % 7 - 3) * 1.5 + drift * 1e4;
    } else {
        map["order_type"] = "limit";
        map["expiry_time"] = i % 2 ? "2024-03-05T20:00:00.000Z" : "2024-03-12T10:15:30.000Z";
    }
    return map;
}

// The answer of the service to one orders request, as bytes.
QByteArray answerBytes(int count, int symbols, bool open, double drift)
{
    Json orders = Json::array();
    for (int i = 0; i < count; ++i)
        orders.push_back(orderMap(i, symbols, open, drift));
    return JsonText::dump(
        Json{{"success", true}, {"data", {{"orders", std::move(orders)}, {"total", count}}}});
}

HttpReply replyOf(const QByteArray &bytes)
{
    HttpReply reply;
    reply.status = 200;
    reply.body = bytes;
    return reply;
}

double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// What the terminal panel keeps between polls, and its trade tab.
struct Panel {
    Translate t = [](const QString &key) { return key; };
    SeenOrders seen;
    TradeTabState state;
    TradeTab tab{t};
    PaintCounter counter;

    Panel()
    {
        state.expandedSymbols = {"SYM1", "SYM7", "SYM20"};
        tab.resize(1280, 560);
        tab.show();
        while (!tab.windowHandle() || !tab.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        tab.list()->viewport()->installEventFilter(&counter);
    }

    // The UI thread's time in each step, summed over the polls.
    double readMs = 0, rowsMs = 0, applyMs = 0, paintMs = 0;

    // The panel's order poll once both answers are in.
    QCoro::Task<int> poll(QByteArray openBytes, QByteArray pendingBytes)
    {
        const QString path = QStringLiteral("/demo/users/7/orders");
        double start = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const auto lap = [&start](double &sum) {
            const double now = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            sum += now - start;
            start = now;
        };
        Json open = co_await TradeApiService::envelopeOf(replyOf(openBytes), QStringLiteral("GET"),
                                                         path, QStringLiteral("token"));
        Json pending = co_await TradeApiService::envelopeOf(
            replyOf(pendingBytes), QStringLiteral("GET"), path, QStringLiteral("token"));
        lap(readMs);
        OrderRows rows = co_await readOrderRows(std::move(open), std::move(pending), 8);
        lap(rowsMs);
        for (const QString &line :
             seen.detectNew(rows.positions, rows.pending, QStringLiteral("7"), t))
            benchmark::DoNotOptimize(line);
        int changed = 0;
        if (shownRowsChanged(state.positions, state.pending, rows.positions, rows.pending)) {
            state.positions = std::move(rows.positions);
            state.pending = std::move(rows.pending);
            tab.showState(state);
            changed = 1;
        }
        lap(applyMs);
        co_return changed;
    }

    // One poll and the paint it asks for, at once rather than at the window's next frame.
    int pollAndPaint(const QByteArray &openBytes, const QByteArray &pendingBytes)
    {
        const int changed = QCoro::waitFor(poll(openBytes, pendingBytes));
        const double start = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        QCoreApplication::processEvents();
        QEvent frame(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&tab, &frame);
        paintMs += cpuMs(CLOCK_THREAD_CPUTIME_ID) - start;
        return changed;
    }
};

void update(benchmark::State &state, double drift)
{
    const QByteArray open[2] = {answerBytes(500, 40, true, 0), answerBytes(500, 40, true, drift)};
    const QByteArray pending = answerBytes(200, 40, false, 0);
    Panel panel;
    panel.pollAndPaint(open[0], pending);
    panel.counter.paints = 0;
    panel.readMs = panel.rowsMs = panel.applyMs = panel.paintMs = 0;
    size_t turn = 0;
    int changed = 0;
    const double allStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) {
        turn = drift == 0 ? 0 : 1 - turn;
        changed += panel.pollAndPaint(open[turn], pending);
    }
    const double iterations = double(state.iterations());
    state.counters["allCpu"] = (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - allStart) / iterations;
    state.counters["uiRead"] = panel.readMs / iterations;
    state.counters["uiRows"] = panel.rowsMs / iterations;
    state.counters["uiApply"] = panel.applyMs / iterations;
    state.counters["uiPaint"] = panel.paintMs / iterations;
    state.counters["paints"] = panel.counter.paints / iterations;
    state.counters["changed"] = changed / iterations;
    state.counters["rows"] = panel.tab.model().rowCount();
    state.counters["answerKB"] = (open[0].size() + pending.size()) / 1000.0;
}

void BM_TradeTabPollUnchanged(benchmark::State &state)
{
    update(state, 0);
}

void BM_TradeTabPollMoved(benchmark::State &state)
{
    update(state, 1e-5);
}

} // namespace

BENCHMARK(BM_TradeTabPollUnchanged)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_TradeTabPollMoved)->Unit(benchmark::kMillisecond)->Repetitions(9);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The trade client writes a line per answer into its log when the program's folder exists,
    // as it does on a user's machine.
    QTemporaryDir appData;
    QDir(appData.path()).mkpath(QStringLiteral("ZOLN"));
    qputenv("APPDATA", appData.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
