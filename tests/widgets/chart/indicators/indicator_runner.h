// Test helpers for the indicator library: seeded bar series and one way to call every operation by
// name, each output series as a list of optionals (the direction list of "supertrend" as numbers).
#pragma once

#include "widgets/chart/indicators/indicator_math.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace IndicatorTest {

using Entries = std::vector<std::optional<double>>;
using Outputs = std::vector<Entries>;

// Parallel arrays: index i in each vector belongs to the same bar, and size() reads closes alone.
// Nothing here checks that the four lengths agree, so whoever fills a Bars must keep them equal.
// No open price is stored.
struct Bars {
    std::vector<double> highs, lows, closes, volumes;
    std::size_t size() const { return closes.size(); }
};

enum class Walk {
    smooth, // around 100, steps of about 1
    coarse, // on a grid of 0.5 with small steps: ties of highs, lows and closes, flat bars, no
            // volume
    calm,   // around 1.1, steps of about 0.0001, as a quiet currency pair
};

// A seeded random walk of bars.
inline Bars randomBars(std::size_t length, unsigned seed, Walk walk = Walk::smooth)
{
    const bool coarse = walk == Walk::coarse;
    // Scales the steps and the reaches but not the starting price, which is picked separately
    // below. On a calm walk a drawn move of 0.5 takes a close of 1.1 to 1.10005.
    const double scale = walk == Walk::calm ? 1e-4 : 1.0;
    // The same seed, length and walk repeat the same bars within one standard library. The
    // engine's sequence is fixed by the C++ standard but the distributions' algorithms are not, so
    // exact prices may differ between toolchains.
    std::mt19937_64 random(seed);
    std::normal_distribution<double> move(0.0, coarse ? 0.4 : 1.0);
    std::uniform_real_distribution<double> reach(0.0, coarse ? 0.6 : 1.5);
    std::uniform_int_distribution<int> volume(coarse ? 0 : 1, 1000);
    // Rounds to the nearest half on a coarse walk: 100.3 doubles to 200.6, rounds to 201 and gives
    // 100.5, while 100.2 falls back to 100. A coarse move smaller than 0.25 therefore leaves the
    // close where it was, which is how equal closes arise.
    auto snap = [&](double price) { return coarse ? std::round(price * 2) / 2 : price; };
    Bars bars;
    double close = walk == Walk::calm ? 1.1 : 100;
    for (std::size_t i = 0; i < length; ++i) {
        // A bar opens at the previous close, so there are no gaps between bars. The open only
        // serves to place the high and the low.
        const double open = close;
        close = snap(close + move(random) * scale);
        bars.closes.push_back(close);
        // The reach is never negative, so the high is not below the open or the close, and the low
        // below mirrors this. Snapping keeps that order because a coarse open and close already
        // lie on the grid: with open 100, close 100.5 and reach 0.2, 100.7 snaps to 100.5 and the
        // high equals the close.
        bars.highs.push_back(snap(std::max(open, close) + reach(random) * scale));
        bars.lows.push_back(snap(std::min(open, close) - reach(random) * scale));
        // Coarse bars 0, 3, 6 and so on get zero volume without drawing a number. All draws share
        // one engine, so adding, dropping or reordering a draw changes the later prices for the
        // same seed.
        bars.volumes.push_back(coarse && i % 3 == 0 ? 0.0 : double(volume(random)));
    }
    return bars;
}

inline Bars barsOf(std::vector<double> highs, std::vector<double> lows, std::vector<double> closes,
                   std::vector<double> volumes = {})
{
    // Omitted volumes become one zero per close. This has to come before the return, which moves
    // closes away.
    if (volumes.empty())
        volumes.assign(closes.size(), 0.0);
    return {std::move(highs), std::move(lows), std::move(closes), std::move(volumes)};
}

// An absent value becomes an empty entry instead of being dropped, so entry i still stands for
// value i of the series and firstPresent gives a true position in it.
template <class Range> Entries entriesOf(const Range &series)
{
    Entries entries;
    entries.reserve(series.size());
    for (const double value : series)
        entries.push_back(IndicatorMath::isAbsent(value) ? std::nullopt
                                                         : std::optional<double>(value));
    return entries;
}

// No absence check is made here: each direction becomes a present number, so firstPresent gives 0
// for any non-empty direction list.
inline Entries directionsOf(const IndicatorMath::Directions &direction)
{
    Entries entries;
    for (const int d : direction)
        entries.push_back(double(d));
    return entries;
}

using Runner = std::function<Outputs(const Bars &, int)>;

// Every operation that yields series, by its name in IndicatorMath.
inline const std::map<QString, Runner> &runners()
{
    using M = IndicatorMath;
    // Built once, on the first call, and shared afterwards. The position of a series inside
    // Outputs is part of each entry's contract, since callers can tell the series apart only by
    // index. Parameters not passed here keep the library's defaults.
    static const std::map<QString, Runner> table = {
        {"sma", [](const Bars &b, int n) { return Outputs{entriesOf(M::sma(b.closes, n))}; }},
        {"ema", [](const Bars &b, int n) { return Outputs{entriesOf(M::ema(b.closes, n))}; }},
        {"smma", [](const Bars &b, int n) { return Outputs{entriesOf(M::smma(b.closes, n))}; }},
        {"lwma", [](const Bars &b, int n) { return Outputs{entriesOf(M::lwma(b.closes, n))}; }},
        {"dema", [](const Bars &b, int n) { return Outputs{entriesOf(M::dema(b.closes, n))}; }},
        {"tema", [](const Bars &b, int n) { return Outputs{entriesOf(M::tema(b.closes, n))}; }},
        {"boll",
         [](const Bars &b, int n) {
             const auto r = M::boll(b.closes, n);
             return Outputs{entriesOf(r.middle), entriesOf(r.upper), entriesOf(r.lower)};
         }},
        {"envelopes",
         [](const Bars &b, int n) {
             const auto r = M::envelopes(b.closes, n);
             return Outputs{entriesOf(r.middle), entriesOf(r.upper), entriesOf(r.lower)};
         }},
        {"donchian",
         [](const Bars &b, int n) {
             // The upper band comes first here, whereas "boll" and "envelopes" put the middle
             // first.
             const auto r = M::donchian(b.highs, b.lows, n);
             return Outputs{entriesOf(r.upper), entriesOf(r.middle), entriesOf(r.lower)};
         }},
        {"ichimoku",
         [](const Bars &b, int) {
             // The period is ignored, so any n gives the same four series. The same holds for
             // "vwap", "macd", "awesomeOsc" and "obv".
             const auto r = M::ichimoku(b.highs, b.lows);
             return Outputs{entriesOf(r.conversion), entriesOf(r.base), entriesOf(r.spanA),
                            entriesOf(r.spanB)};
         }},
        {"vwap",
         [](const Bars &b, int) {
             return Outputs{entriesOf(M::vwap(b.highs, b.lows, b.closes, b.volumes))};
         }},
        {"supertrend",
         [](const Bars &b, int n) {
             const auto r = M::supertrend(b.highs, b.lows, b.closes, n);
             return Outputs{entriesOf(r.line), directionsOf(r.direction)};
         }},
        {"psar",
         [](const Bars &b, int n) { return Outputs{entriesOf(M::psar(b.highs, b.lows, n))}; }},
        {"rsi", [](const Bars &b, int n) { return Outputs{entriesOf(M::rsi(b.closes, n))}; }},
        {"macd",
         [](const Bars &b, int) {
             const auto r = M::macd(b.closes);
             return Outputs{entriesOf(r.macd), entriesOf(r.signal), entriesOf(r.histogram)};
         }},
        {"stoch",
         [](const Bars &b, int n) {
             const auto r = M::stoch(b.highs, b.lows, b.closes, n);
             return Outputs{entriesOf(r.k), entriesOf(r.d)};
         }},
        {"kdj",
         [](const Bars &b, int n) {
             const auto r = M::kdj(b.highs, b.lows, b.closes, n);
             return Outputs{entriesOf(r.k), entriesOf(r.d), entriesOf(r.j)};
         }},
        {"williamsR",
         [](const Bars &b, int n) {
             return Outputs{entriesOf(M::williamsR(b.highs, b.lows, b.closes, n))};
         }},
        {"cci", [](const Bars &b,
                   int n) { return Outputs{entriesOf(M::cci(b.highs, b.lows, b.closes, n))}; }},
        {"roc", [](const Bars &b, int n) { return Outputs{entriesOf(M::roc(b.closes, n))}; }},
        {"momentum",
         [](const Bars &b, int n) { return Outputs{entriesOf(M::momentum(b.closes, n))}; }},
        {"awesomeOsc",
         [](const Bars &b, int) { return Outputs{entriesOf(M::awesomeOsc(b.highs, b.lows))}; }},
        {"atr", [](const Bars &b,
                   int n) { return Outputs{entriesOf(M::atr(b.highs, b.lows, b.closes, n))}; }},
        {"adx",
         [](const Bars &b, int n) {
             const auto r = M::adx(b.highs, b.lows, b.closes, n);
             return Outputs{entriesOf(r.plusDi), entriesOf(r.minusDi), entriesOf(r.adx)};
         }},
        {"bbWd", [](const Bars &b, int n) { return Outputs{entriesOf(M::bbWd(b.closes, n))}; }},
        {"stddev", [](const Bars &b, int n) { return Outputs{entriesOf(M::stddev(b.closes, n))}; }},
        {"obv", [](const Bars &b, int) { return Outputs{entriesOf(M::obv(b.closes, b.volumes))}; }},
        {"mfi",
         [](const Bars &b, int n) {
             return Outputs{entriesOf(M::mfi(b.highs, b.lows, b.closes, b.volumes, n))};
         }},
    };
    return table;
}

// An unknown name makes at() throw std::out_of_range instead of returning empty outputs, so a
// misspelt operation cannot pass for one without values.
inline Outputs run(const QString &operation, const Bars &bars, int n)
{
    return runners().at(operation)(bars, n);
}

// Names come from the table itself, in the map's sorted key order, so each one is valid for run()
// and a new table entry is listed without a change here.
inline QStringList operationNames()
{
    QStringList names;
    for (const auto &[name, runner] : runners())
        names << name;
    return names;
}

// Index of the first present entry, -1 when there is none.
inline int firstPresent(const Entries &entries)
{
    // Tests whether the entry holds a value, not the value itself, so 0.0 counts as present:
    // {nullopt, nullopt, 0.0} gives 2. An empty list gives -1.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i])
            return int(i);
    return -1;
}

} // namespace IndicatorTest
