// The series of a chart's indicators over all its bars, computed once per change of the bars or
// of the indicator list and read by every frame after that; the volume profile, which counts the
// shown bars only, once per change of the window as well.
#pragma once

#include "widgets/chart/indicators/indicator_def.h"
#include "widgets/chart/indicators/indicator_math.h"
#include "widgets/chart/painter/candle.h"
#include "widgets/chart/painter/chart_geometry.h"

#include <QList>

#include <array>
#include <span>
#include <vector>

// One indicator's lines, in the order its drawing reads them (for example middle, upper, lower).
struct IndicatorLines {
    IndicatorDef def;
    std::vector<Series> lines;
    IndicatorMath::Directions direction; // the Supertrend's; empty otherwise
    // The volume profile of the window below (the "VP" code only).
    std::array<IndicatorMath::VolumeBucket, IndicatorMath::volumeBuckets> buckets{};
    std::size_t bucketCount = 0;
    ChartGeometry::WindowRange bucketWindow{-1, -1};
};

class ChartIndicatorCache {
public:
    // The bars count as changed when they are another list (lists are replaced, never edited).
    void update(const CandleList &bars, const QList<IndicatorDef> &indicators);
    std::vector<IndicatorLines> &lines() { return _lines; }
    bool hasVolumeData() const { return _hasVolume; }
    // The buckets of one "VP" entry over the closes of `window`.
    std::span<const IndicatorMath::VolumeBucket> volumeProfile(IndicatorLines &entry,
                                                               ChartGeometry::WindowRange window);
    int computations() const { return _computations; } // full recomputations so far

private:
    void _compute();
    void _computeOne(IndicatorLines &entry);

    CandleList _bars; // held, so that its identity stays a sound key
    QList<IndicatorDef> _indicators;
    bool _fresh = false;
    std::vector<double> _highs, _lows, _closes, _volumes;
    std::vector<IndicatorLines> _lines;
    bool _hasVolume = false;
    int _computations = 0;
};
