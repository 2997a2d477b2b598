// The chart's indicator computations: stateless static operations over plain price lists (one
// double per bar, oldest first). Each result has the length of the first price list (the Ichimoku
// spans 26 more) and holds absent entries (NaN, see indicator_series.h) where the indicator warms
// up or cannot be computed. No operation fails: a period below 1, an input too short, or price
// lists of different lengths give all-absent results.
//
// Every operation comes in two forms. The one taking `Out` spans writes into buffers the caller
// owns and keeps between recomputations (the chart recomputes every indicator whenever its bars
// change, and at chart sizes making the results would cost more than computing them); buffers of
// another length than the result's are filled with absent entries (0 for the Supertrend
// direction). They must not overlap the price lists. The form without spans makes its result.
//
// Each operation is one pass over its inputs, with running sums and sliding extremes in place of
// window rescans, and needs no memory beyond its result (window buffers of up to 256 entries live
// on the stack).
#pragma once

#include "widgets/chart/indicators/indicator_series.h"

#include <span>
#include <vector>

class IndicatorMath {
public:
    using Prices = std::span<const double>;
    using Out = std::span<double>;
    using Directions = std::vector<int, IndicatorSeries::UninitAllocator<int>>;

    // Results of several lines: made (Series) or written into caller-owned buffers (Out).
    template <class Line> struct BandsOf {
        Line middle, upper, lower;
    };
    template <class Line> struct ChannelOf {
        Line upper, middle, lower;
    };
    template <class Line> struct IchimokuOf {
        Line conversion, base;
        Line spanA, spanB; // 26 entries longer: displaced 26 bars to the right
    };
    template <class Line, class Steps> struct SupertrendOf {
        Line line;
        Steps direction; // +1 rising, -1 falling, 0 before the first value
    };
    template <class Line> struct MacdOf {
        Line macd, signal, histogram;
    };
    template <class Line> struct StochasticOf {
        Line k, d;
    };
    template <class Line> struct KdjOf {
        Line k, d, j;
    };
    template <class Line> struct AdxOf {
        Line plusDi, minusDi, adx;
    };
    using Bands = BandsOf<Series>;
    using BandsOut = BandsOf<Out>;
    using Channel = ChannelOf<Series>;
    using ChannelOut = ChannelOf<Out>;
    using Ichimoku = IchimokuOf<Series>;
    using IchimokuOut = IchimokuOf<Out>;
    using Supertrend = SupertrendOf<Series, Directions>;
    using SupertrendOut = SupertrendOf<Out, std::span<int>>;
    using Macd = MacdOf<Series>;
    using MacdOut = MacdOf<Out>;
    using Stochastic = StochasticOf<Series>;
    using StochasticOut = StochasticOf<Out>;
    using Kdj = KdjOf<Series>;
    using KdjOut = KdjOf<Out>;
    using Adx = AdxOf<Series>;
    using AdxOut = AdxOf<Out>;

    struct VolumeBucket {
        double low;
        double high;
        int count; // closing prices in [low, high), the highest one in the top bucket
    };
    static constexpr std::size_t volumeBuckets = 30;
    using Buckets = std::span<VolumeBucket, volumeBuckets>;

    static bool isAbsent(double entry) { return IndicatorSeries::isAbsent(entry); }

    // Moving averages
    static Series sma(Prices values, int n);
    static Series ema(Prices values, int n);
    static Series _emaOf(Prices series, int n); // smoothing of a series with absent entries
    static Series smma(Prices values, int n);   // needs n + 1 values, though it uses n
    static Series lwma(Prices values, int n);
    static Series dema(Prices values, int n);
    static Series tema(Prices values, int n);
    static void sma(Prices values, int n, Out out);
    static void ema(Prices values, int n, Out out);
    static void _emaOf(Prices series, int n, Out out);
    static void smma(Prices values, int n, Out out);
    static void lwma(Prices values, int n, Out out);
    static void dema(Prices values, int n, Out out);
    static void tema(Prices values, int n, Out out);

    // Bands and overlays
    static Bands boll(Prices closes, int n);
    static Bands envelopes(Prices closes, int n);
    static Channel donchian(Prices highs, Prices lows, int n);
    static Ichimoku ichimoku(Prices highs, Prices lows);                          // 9, 26, 52
    static Series vwap(Prices highs, Prices lows, Prices closes, Prices volumes); // no reset
    static Supertrend supertrend(Prices highs, Prices lows, Prices closes, int n);
    static Series psar(Prices highs, Prices lows, int n);          // step n / 100, else 0.02
    static std::vector<VolumeBucket> volumeProfile(Prices values); // counts closes
    static void boll(Prices closes, int n, BandsOut out);
    static void envelopes(Prices closes, int n, BandsOut out);
    static void donchian(Prices highs, Prices lows, int n, ChannelOut out);
    static void ichimoku(Prices highs, Prices lows, IchimokuOut out);
    static void vwap(Prices highs, Prices lows, Prices closes, Prices volumes, Out out);
    static void supertrend(Prices highs, Prices lows, Prices closes, int n, SupertrendOut out);
    static void psar(Prices highs, Prices lows, int n, Out out);
    // Fills the first 0, 1 or 30 buckets and answers how many.
    static std::size_t volumeProfile(Prices values, Buckets out);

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
    static void rsi(Prices closes, int n, Out out);
    static void macd(Prices closes, MacdOut out);
    static void stoch(Prices highs, Prices lows, Prices closes, int n, StochasticOut out);
    static void kdj(Prices highs, Prices lows, Prices closes, int n, KdjOut out);
    static void williamsR(Prices highs, Prices lows, Prices closes, int n, Out out);
    static void cci(Prices highs, Prices lows, Prices closes, int n, Out out);
    static void roc(Prices closes, int n, Out out);
    static void momentum(Prices closes, int n, Out out);
    static void awesomeOsc(Prices highs, Prices lows, Out out);

    // Trend strength and volatility
    static Series atr(Prices highs, Prices lows, Prices closes, int n);
    static Adx adx(Prices highs, Prices lows, Prices closes, int n); // ADX needs more than 2n bars
    static Series bbWd(Prices closes, int n);
    static Series stddev(Prices closes, int n);
    static void atr(Prices highs, Prices lows, Prices closes, int n, Out out);
    static void adx(Prices highs, Prices lows, Prices closes, int n, AdxOut out);
    static void bbWd(Prices closes, int n, Out out);
    static void stddev(Prices closes, int n, Out out);

    // Volume
    static Series obv(Prices closes, Prices volumes);
    static Series mfi(Prices highs, Prices lows, Prices closes, Prices volumes, int n);
    static void obv(Prices closes, Prices volumes, Out out);
    static void mfi(Prices highs, Prices lows, Prices closes, Prices volumes, int n, Out out);
};
