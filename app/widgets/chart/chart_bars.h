// The rules of the bar series, free of any view: period lengths, the anchor price and its
// threshold, merging a fetched page with the bars in memory, the anchor filter, price-jump
// detection, placeholder bars, the live bar with its guards and pages of older history.
#pragma once

#include "base/json.h"
#include "widgets/chart/painter/candle.h"

#include <QString>

#include <optional>

namespace ChartBars {

// "[ChartArea] text" on the debug output; numbers in it as their shortest text.
void debugLine(const QString &text);
QString shortest(double value);

// Periods and symbols
qint64 periodSeconds(const QString &period); // "M1" 60 … "W1" 604800; any other code 0
// Start of the bar that `nowSec` falls in; 0 when the period has no length.
qint64 bucketOf(qint64 nowSec, qint64 periodSec);
QString categoryOf(const QString &symbol); // of the built-in table; "forex" when missing
double anchorThreshold(const QString &symbol, const QString &period);
double wickLimit(qint64 periodSec);

// The gateway's candle maps as bars; "time" kept when an integer, read from its text otherwise.
// A row whose time lies beyond what the terminal can hold is dropped, with a debug line.
CandleList candlesFromRows(const Json &rows);

// Median close: the upper middle value for an even count, 0 for no bars.
double anchorMedian(const CandleList &bars);
// True at the first pair of consecutive closes 12 % or more apart (never for crypto or stocks).
bool detectPriceJump(const Json &rows, const QString &symbol);

// The fetched bars, with the newest one and anything newer taken from `current` where those
// real bars lie near the fetched prices (so that a live bar survives a reload).
CandleList mergeCandles(const CandleList &current, const CandleList &fetched, double threshold);

struct AnchorFiltered {
    CandleList kept;
    bool recheck = false; // the kept bars still straddle their own median: load again
};
// Drops bars far from the median; runs only on 5 or more bars.
AnchorFiltered filterByAnchor(const CandleList &valid, double threshold);
// Two or more of 5 or more bars lie `threshold` or more from their median close.
bool anchorViolation(const CandleList &bars, double threshold);

// 100 placeholder bars around `basePrice`, the last starting at `bucketSec` (no times when it
// is below 1).
CandleList generateCandles(qint64 bucketSec, const QString &period, quint32 seed, double basePrice);
quint32 seedOf(const QString &symbol);

// The series with `mid` applied to its newest bar, or a new bar opened at `nowSec`'s bucket; none
// when a guard refuses it (each refusal writes its debug line).
std::optional<CandleList> applyLiveCandle(const CandleList &series, double mid, qint64 periodSec,
                                          qint64 nowSec);
inline constexpr int liveSeriesCap = 300; // bars kept once a live bar has opened

// The rows of an older page whose times the series does not hold yet, as bars (rows with a time
// out of range dropped, as above).
CandleList freshPageBars(const Json &rows, const CandleList &current);
// `older` before `current`, sorted by time (a bar without time sorts as 0).
CandleList prependBars(const CandleList &older, const CandleList &current);

} // namespace ChartBars
