// The 29 indicator codes as an IndicatorDef's type holds them. The chart picks a computation by
// exact, case-sensitive comparison with these texts; any other text draws nothing.
#pragma once

#include <QString>

#include <array>

namespace IndicatorCode {

// Overlays on the price area.
inline const QString MA = QStringLiteral("MA");
inline const QString EMA = QStringLiteral("EMA");
inline const QString SMMA = QStringLiteral("SMMA");
inline const QString LWMA = QStringLiteral("LWMA");
inline const QString DEMA = QStringLiteral("DEMA");
inline const QString TEMA = QStringLiteral("TEMA");
inline const QString BOLL = QStringLiteral("BOLL");
inline const QString Envelopes = QStringLiteral("Envelopes");
inline const QString Donchian = QStringLiteral("Donchian");
inline const QString Ichimoku = QStringLiteral("Ichimoku");
inline const QString VWAP = QStringLiteral("VWAP");
inline const QString Supertrend = QStringLiteral("Supertrend");
inline const QString PSAR = QStringLiteral("PSAR");
inline const QString VP = QStringLiteral("VP");

// The sub-chart pane.
inline const QString RSI = QStringLiteral("RSI");
inline const QString MACD = QStringLiteral("MACD");
inline const QString Stochastic = QStringLiteral("Stochastic");
inline const QString KDJ = QStringLiteral("KDJ");
// The percent sign and capital R are part of the stored text, so a code written as "WilliamsR"
// does not match.
inline const QString WilliamsR = QStringLiteral("Williams%R");
inline const QString CCI = QStringLiteral("CCI");
inline const QString ROC = QStringLiteral("ROC");
inline const QString Momentum = QStringLiteral("Momentum");
inline const QString AO = QStringLiteral("AO");
inline const QString ADX = QStringLiteral("ADX");
inline const QString ATR = QStringLiteral("ATR");
inline const QString BBWd = QStringLiteral("BBWd");
inline const QString StdDev = QStringLiteral("StdDev");
inline const QString OBV = QStringLiteral("OBV");
inline const QString MFI = QStringLiteral("MFI");

// Copies of the constants above, which have to stay defined before this array so that they are
// initialised first. The size must equal the number of names: an unfilled place would hold an
// empty string, and an empty code would then pass as an overlay.
inline const std::array<QString, 14> overlays = {MA,   EMA,        SMMA,      LWMA,     DEMA,
                                                 TEMA, BOLL,       Envelopes, Donchian, Ichimoku,
                                                 VWAP, Supertrend, PSAR,      VP};
// No code stands in both arrays, so at most one of isOverlay and isPane is true for a text. A new
// code belongs in exactly one of them, with that array's size raised.
inline const std::array<QString, 15> paneCodes = {RSI, MACD, Stochastic, KDJ, WilliamsR,
                                                  CCI, ROC,  Momentum,   AO,  ADX,
                                                  ATR, BBWd, StdDev,     OBV, MFI};

// Compares entry by entry and stops at the first match; "ma" runs through all 14 and gives false.
inline bool isOverlay(const QString &code)
{
    for (const QString &known : overlays)
        if (known == code)
            return true;
    return false;
}

inline bool isPane(const QString &code)
{
    for (const QString &known : paneCodes)
        if (known == code)
            return true;
    return false;
}

// The pane list is searched only after the overlays fail: "Williams%R" passes 14 overlays and
// matches the fifth pane code, while an empty text matches neither list.
inline bool isKnown(const QString &code)
{
    return isOverlay(code) || isPane(code);
}

} // namespace IndicatorCode
