// One indicator on one chart: its code, period, colour and line style. Immutable once made; stored
// in the chart state, workspace maps and chart profiles through its map form.
#pragma once

#include "base/json.h"

#include <QString>

#include <cstdint>

// A struct, as the chart's headers forward-declare it (the class key is part of the mangled name
// on Windows).
struct IndicatorDef {
public:
    static constexpr std::uint32_t defaultColor = 0xFF7B68EE;
    static constexpr int defaultPeriod = 14;

    IndicatorDef(QString type, int period, std::uint32_t color = defaultColor, bool dashed = false);

    // Reading is lenient: a missing or null "type" is "MA", any other value becomes its text;
    // "period" and "color" are taken only when stored as integers (so 20.0 is not a period);
    // "dashed" only when it is the boolean true. A value that is not an object gives the defaults.
    static IndicatorDef fromMap(const Json &map);
    Json toMap() const;

    const QString &type() const { return _type; }
    int period() const { return _period; }         // for "PSAR" the step in hundredths
    std::uint32_t color() const { return _color; } // 0xAARRGGBB
    bool dashed() const { return _dashed; }

    // "MA(14)": what the chart's info bar shows.
    QString label() const;

    bool operator==(const IndicatorDef &other) const = default;

private:
    QString _type;
    int _period;
    std::uint32_t _color;
    bool _dashed;
};
