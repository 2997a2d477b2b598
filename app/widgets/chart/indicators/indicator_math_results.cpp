// The forms of the indicator computations that make their results: each sizes its result and has
// the form writing into buffers fill it. The storage is left unset; that form writes every entry.
#include "widgets/chart/indicators/indicator_kernels.h"

using M = IndicatorMath;

namespace {

// One line of the length of the first price list, filled by `fill`.
template <class Fill> Series line(std::size_t length, Fill &&fill)
{
    // An unset entry is not an absent one: whatever the memory held may read as a number to
    // isAbsent(). So `fill` must write warm-up and refused entries too, as fillAbsent() and
    // markWarmUp() do in the kernels.
    Series out(length);
    fill(M::Out(out));
    return out;
}

} // namespace

// The third argument selects the overload that writes into a buffer. Without it the call would
// come straight back here and recurse without end; the same holds for the other methods below.
Series M::sma(Prices values, int n)
{
    return line(values.size(), [&](Out out) { sma(values, n, out); });
}

Series M::ema(Prices values, int n)
{
    return line(values.size(), [&](Out out) { ema(values, n, out); });
}

Series M::_emaOf(Prices series, int n)
{
    return line(series.size(), [&](Out out) { _emaOf(series, n, out); });
}

Series M::smma(Prices values, int n)
{
    return line(values.size(), [&](Out out) { smma(values, n, out); });
}

Series M::lwma(Prices values, int n)
{
    return line(values.size(), [&](Out out) { lwma(values, n, out); });
}

Series M::dema(Prices values, int n)
{
    return line(values.size(), [&](Out out) { dema(values, n, out); });
}

Series M::tema(Prices values, int n)
{
    return line(values.size(), [&](Out out) { tema(values, n, out); });
}

M::Bands M::boll(Prices closes, int n)
{
    const std::size_t length = closes.size();
    Bands bands{Series(length), Series(length), Series(length)};
    // The views are matched by position and share one type, so a swapped pair would still compile.
    // Here the middle line comes first, whereas donchian() passes the upper line first.
    boll(closes, n, BandsOut{bands.middle, bands.upper, bands.lower});
    return bands;
}

M::Bands M::envelopes(Prices closes, int n)
{
    const std::size_t length = closes.size();
    Bands bands{Series(length), Series(length), Series(length)};
    envelopes(closes, n, BandsOut{bands.middle, bands.upper, bands.lower});
    return bands;
}

M::Channel M::donchian(Prices highs, Prices lows, int n)
{
    const std::size_t length = highs.size();
    Channel channel{Series(length), Series(length), Series(length)};
    donchian(highs, lows, n, ChannelOut{channel.upper, channel.middle, channel.lower});
    return channel;
}

M::Ichimoku M::ichimoku(Prices highs, Prices lows)
{
    const std::size_t length = highs.size();
    // The spans reach 26 entries beyond the last bar: 100 bars give 100 conversion and base
    // entries but 126 per span. Even without bars the spans hold 26, so a reader must take each
    // list's own size.
    const std::size_t spans = length + 26;
    Ichimoku cloud{Series(length), Series(length), Series(spans), Series(spans)};
    ichimoku(highs, lows, IchimokuOut{cloud.conversion, cloud.base, cloud.spanA, cloud.spanB});
    return cloud;
}

Series M::vwap(Prices highs, Prices lows, Prices closes, Prices volumes)
{
    return line(highs.size(), [&](Out out) { vwap(highs, lows, closes, volumes, out); });
}

M::Supertrend M::supertrend(Prices highs, Prices lows, Prices closes, int n)
{
    const std::size_t length = highs.size();
    Supertrend trend{Series(length), Directions(length)};
    // Both lists are indexed by bar, so line[i] and direction[i] belong together.
    supertrend(highs, lows, closes, n, SupertrendOut{trend.line, trend.direction});
    return trend;
}

Series M::psar(Prices highs, Prices lows, int n)
{
    return line(highs.size(), [&](Out out) { psar(highs, lows, n, out); });
}

std::vector<M::VolumeBucket> M::volumeProfile(Prices values)
{
    // A plain vector of the largest bucket count, so its entries start out value-initialised,
    // unlike those of a Series.
    std::vector<VolumeBucket> profile(volumeBuckets);
    // The kernel answers how many buckets it filled, and the profile is cut to that count. The
    // view is used up before resize() runs, and shrinking does not reallocate.
    profile.resize(volumeProfile(values, Buckets(profile.data(), volumeBuckets)));
    return profile;
}

Series M::rsi(Prices closes, int n)
{
    return line(closes.size(), [&](Out out) { rsi(closes, n, out); });
}

M::Macd M::macd(Prices closes)
{
    const std::size_t length = closes.size();
    Macd result{Series(length), Series(length), Series(length)};
    macd(closes, MacdOut{result.macd, result.signal, result.histogram});
    return result;
}

M::Stochastic M::stoch(Prices highs, Prices lows, Prices closes, int n)
{
    const std::size_t length = highs.size();
    Stochastic result{Series(length), Series(length)};
    stoch(highs, lows, closes, n, StochasticOut{result.k, result.d});
    return result;
}

M::Kdj M::kdj(Prices highs, Prices lows, Prices closes, int n)
{
    const std::size_t length = highs.size();
    Kdj result{Series(length), Series(length), Series(length)};
    kdj(highs, lows, closes, n, KdjOut{result.k, result.d, result.j});
    return result;
}

Series M::williamsR(Prices highs, Prices lows, Prices closes, int n)
{
    return line(highs.size(), [&](Out out) { williamsR(highs, lows, closes, n, out); });
}

Series M::cci(Prices highs, Prices lows, Prices closes, int n)
{
    return line(highs.size(), [&](Out out) { cci(highs, lows, closes, n, out); });
}

Series M::roc(Prices closes, int n)
{
    return line(closes.size(), [&](Out out) { roc(closes, n, out); });
}

Series M::momentum(Prices closes, int n)
{
    return line(closes.size(), [&](Out out) { momentum(closes, n, out); });
}

Series M::awesomeOsc(Prices highs, Prices lows)
{
    return line(highs.size(), [&](Out out) { awesomeOsc(highs, lows, out); });
}

// Lists of unequal length, or too few bars for n, give a result of the highs' length that is
// absent throughout, not an error.
Series M::atr(Prices highs, Prices lows, Prices closes, int n)
{
    return line(highs.size(), [&](Out out) { atr(highs, lows, closes, n, out); });
}

// The three lines start at different bars. With n = 14 the two DI lines begin at index 14 and ADX
// at 2 * 14 - 1 = 27, and ADX needs more than 28 bars. With 20 bars, ADX is therefore wholly
// absent while the DI lines have values.
M::Adx M::adx(Prices highs, Prices lows, Prices closes, int n)
{
    const std::size_t length = highs.size();
    Adx result{Series(length), Series(length), Series(length)};
    adx(highs, lows, closes, n, AdxOut{result.plusDi, result.minusDi, result.adx});
    return result;
}

Series M::bbWd(Prices closes, int n)
{
    return line(closes.size(), [&](Out out) { bbWd(closes, n, out); });
}

Series M::stddev(Prices closes, int n)
{
    return line(closes.size(), [&](Out out) { stddev(closes, n, out); });
}

// The balance starts at 0 on the first bar, whose own volume is not counted. Empty input gives an
// empty series.
Series M::obv(Prices closes, Prices volumes)
{
    return line(closes.size(), [&](Out out) { obv(closes, volumes, out); });
}

// The first value is at index n. Smoothed flows of 30 up and 10 down give 100 * 30 / 40 = 75; with
// no down flow the result is 100, even when there is no up flow either.
Series M::mfi(Prices highs, Prices lows, Prices closes, Prices volumes, int n)
{
    return line(highs.size(), [&](Out out) { mfi(highs, lows, closes, volumes, n, out); });
}
