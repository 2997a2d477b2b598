// The trade tab's update from one order poll: 500 positions in 40 symbols and 200 pending orders,
// read from the answer's maps, grouped and applied to the list model. "Unchanged" is a poll
// whose answer equals the shown one (it must touch no row); "moved" changes every position's
// price and profit, as a live market does between polls.
#include "widgets/terminal/order_poll.h"
#include "widgets/terminal/trade_model.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

Json answerMaps(int positions, int symbols, int pending, double drift)
{
    Json maps = Json::array();
    for (int i = 0; i < positions; ++i)
        maps.push_back(Json{{"id", 100000 + i},
                            {"order_number", "ZD" + std::to_string(100000 + i)},
                            {"symbol", "SYM" + std::to_string(i % symbols)},
                            {"side", i % 3 ? "buy" : "sell"},
                            {"lots", 0.1 * (1 + i % 5)},
                            {"open_price", 1.1 + i * 1e-4},
                            {"current_price", 1.1 + i * 1e-4 + drift},
                            {"stop_loss", 0.0},
                            {"take_profit", 1.3},
                            {"swap_total", -0.5},
                            {"profit", (i % 7 - 3) * 1.5 + drift * 1e4},
                            {"created_at", "2024-03-05T10:15:30.000Z"}});
    for (int i = 0; i < pending; ++i)
        maps.push_back(Json{{"id", 200000 + i},
                            {"order_number", "ZP" + std::to_string(200000 + i)},
                            {"symbol", "SYM" + std::to_string(i % symbols)},
                            {"side", "buy"},
                            {"order_type", "limit"},
                            {"lots", 0.2},
                            {"price", 1.0 + i * 1e-4},
                            {"created_at", "2024-03-05T10:15:30.000Z"}});
    return maps;
}

struct Poll {
    QList<Position> positions;
    QList<Json> pending;
};

Poll read(const Json &maps, int positions)
{
    Poll poll;
    for (int i = 0; i < int(maps.size()); ++i) {
        if (i < positions)
            poll.positions << Position::fromApi(maps[size_t(i)]);
        else
            poll.pending << _pendingFromApi(maps[size_t(i)], 8);
    }
    return poll;
}

// Each iteration reads one poll's answer and applies it: the change test, the grouping and the
// model's diff with its change signals. With a drift the answers alternate between two prices.
void update(benchmark::State &state, double drift)
{
    const Json answers[2] = {answerMaps(500, 40, 200, 0), answerMaps(500, 40, 200, drift)};
    const QSet<QString> expanded{"SYM1", "SYM7", "SYM20"};
    TradeListModel model;
    Poll shown = read(answers[0], 500);
    model.update(shown.positions, shown.pending, expanded);
    int touched = 0;
    size_t turn = 0;
    for (auto _ : state) {
        turn = drift == 0 ? 0 : 1 - turn;
        Poll poll = read(answers[turn], 500);
        touched = 0;
        if (_silentUpdate(shown.positions, shown.pending, poll.positions, poll.pending)) {
            touched = model.update(poll.positions, poll.pending, expanded);
            shown = std::move(poll);
        }
        benchmark::DoNotOptimize(touched);
    }
    state.counters["rows"] = model.rowCount();
    state.counters["touched"] = touched;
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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
