// The chart's indicator computations: stateless static operations over plain price lists (one
// double per bar, oldest first). Each result is newly made, has the length of the first price list
// (the Ichimoku spans 26 more) and holds absent entries (NaN, see indicator_series.h) where the
// indicator warms up or cannot be computed. No operation fails: a period below 1, an input too
// short, or price lists of different lengths give all-absent results.
//
// The chart recomputes every indicator on each paint, so each operation is one pass over its
// inputs, with running sums and sliding extremes in place of window rescans, and allocates nothing
// but its result (window buffers of up to 256 entries live on the stack).
#pragma once

#include "widgets/chart/indicators/indicator_series.h"

#include <span>
#include <vector>

class IndicatorMath {
public:
    using Prices = std::span<const double>;
    using Directions = std::vector<int, IndicatorSeries::UninitAllocator<int>>;

    struct Bands {
        Series middle, upper, lower;
    };
    struct Channel {
        Series upper, middle, lower;
    };
    struct Ichimoku {
        Series conversion, base;
        Series spanA, spanB; // 26 entries longer: displaced 26 bars to the right
    };
    struct Supertrend {
        Series line;
        Directions direction; // +1 rising, -1 falling, 0 before the first value
    };
    struct VolumeBucket {
        double low;
        double high;
        int count; // closing prices in [low, high), the highest one in the top bucket
    };
    struct Macd {
        Series macd, signal, histogram;
    };
    struct Stochastic {
        Series k, d;
    };
    struct Kdj {
        Series k, d, j;
    };
    struct Adx {
        Series plusDi, minusDi, adx;
    };

    static bool isAbsent(double entry) { return IndicatorSeries::isAbsent(entry); }

    // Moving averages
    static Series sma(Prices values, int n);
    static Series ema(Prices values, int n);
    static Series _emaOf(Prices series, int n); // smoothing of a series with absent entries
    static Series smma(Prices values, int n);   // needs n + 1 values, though it uses n
    static Series lwma(Prices values, int n);
    static Series dema(Prices values, int n);
    static Series tema(Prices values, int n);

    // Bands and overlays
    static Bands boll(Prices closes, int n);
    static Bands envelopes(Prices closes, int n);
    static Channel donchian(Prices highs, Prices lows, int n);
    static Ichimoku ichimoku(Prices highs, Prices lows);                          // 9, 26, 52
    static Series vwap(Prices highs, Prices lows, Prices closes, Prices volumes); // no reset
    static Supertrend supertrend(Prices highs, Prices lows, Prices closes, int n);
    static Series psar(Prices highs, Prices lows, int n);          // step n / 100, else 0.02
    static std::vector<VolumeBucket> volumeProfile(Prices values); // counts closes

    // Oscillators
    static Series rsi(Prices closes, int n);
    static Macd macd(Prices closes); // 12, 26, 9; histogram twice the difference
    static Stochastic stoch(Prices highs, Prices lows, Prices closes, int n);
    static Kdj kdj(Prices highs, Prices lows, Prices closes, int n);
    static Series williamsR(Prices highs, Prices lows, Prices closes, int n);
    static Series cci(Prices highs, Prices lows, Prices closes, int n);
    static Series roc(Prices closes, int n);
    static Series momentum(Prices closes, int n);
    static Series awesomeOsc(Prices highs, Prices lows); // 5, 34

    // Trend strength and volatility
    static Series atr(Prices highs, Prices lows, Prices closes, int n);
    static Adx adx(Prices highs, Prices lows, Prices closes, int n); // ADX needs more than 2n bars
    static Series bbWd(Prices closes, int n);
    static Series stddev(Prices closes, int n);

    // Volume
    static Series obv(Prices closes, Prices volumes);
    static Series mfi(Prices highs, Prices lows, Prices closes, Prices volumes, int n);
};
