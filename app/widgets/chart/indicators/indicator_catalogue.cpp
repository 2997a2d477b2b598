/*
 * Holds the fixed tables of indicators and their categories, with lookups over them, and the state
 * behind a dialog that picks one indicator. The dialog state takes codes, categories and default
 * periods from the tables and keeps its choices as plain values until _onAdd joins them into an
 * IndicatorDef. Which categories are collapsed is shared by all dialog states and lasts as long as
 * the program.
 */
#include "widgets/chart/indicators/indicator_catalogue.h"

#include <algorithm>

namespace IndicatorCatalogue {

const QList<IndicatorEntry> &entries()
{
    using T = IndicatorType;
    // Built on the first call and never changed, so references into it stay valid. A new row must
    // go at the place its type has in the enumeration, because entry() uses the type as an index.
    static const QList<IndicatorEntry> list = {
        {T::ma, "ma", "MA", "trend", "moving_average", 20},
        {T::ema, "ema", "EMA", "trend", "exponential_average", 20},
        {T::smma, "smma", "SMMA", "trend", "smoothed_average", 20},
        {T::lwma, "lwma", "LWMA", "trend", "linear_weighted", 20},
        {T::dema, "dema", "DEMA", "trend", "double_exponential", 20},
        {T::tema, "tema", "TEMA", "trend", "triple_exponential", 20},
        {T::boll, "boll", "BOLL", "trend", "bollinger", 20},
        {T::rsi, "rsi", "RSI", "oscillator", "rsi", 14},
        {T::macd, "macd", "MACD", "oscillator", "macd", 12},
        {T::stoch, "stoch", "Stochastic", "oscillator", "stochastic", 14},
        {T::kdj, "kdj", "KDJ", "oscillator", "kdj", 14},
        {T::willr, "willr", "Williams%R", "oscillator", "williams_r", 14},
        {T::cci, "cci", "CCI", "oscillator", "cci", 20},
        {T::roc, "roc", "ROC", "oscillator", "roc", 10},
        {T::mom, "mom", "Momentum", "oscillator", "momentum", 10},
        {T::psar, "psar", "PSAR", "trendDir", "psar", 2},
        {T::adx, "adx", "ADX", "trendDir", "adx", 14},
        {T::atr, "atr", "ATR", "volatility", "atr", 14},
        {T::bbw, "bbw", "BBWd", "volatility", "bb_width", 20},
        {T::obv, "obv", "OBV", "volume", "obv", 14},
        {T::mfi, "mfi", "MFI", "volume", "mfi", 14},
        {T::donchian, "donchian", "Donchian", "trend", "donchian", 20},
        {T::ichimoku, "ichimoku", "Ichimoku", "trend", "ichimoku", 9},
        {T::envelopes, "envelopes", "Envelopes", "trend", "envelopes", 20},
        {T::stddev, "stddev", "StdDev", "volatility", "stddev", 20},
        {T::vp, "vp", "VP", "volume", "volume_profile", 30},
        {T::ao, "ao", "AO", "oscillator", "awesome_osc", 5},
        {T::vwap, "vwap", "VWAP", "trend", "vwap", 20},
        {T::supertrend, "supertrend", "Supertrend", "trend", "supertrend", 10},
    };
    return list;
}

const IndicatorEntry &entry(IndicatorType type)
{
    return entries()[int(type)]; // the list is in enumeration order
}

std::optional<IndicatorType> typeOfCode(const QString &code)
{
    // Codes are matched exactly, so "ma" is found and the display name "MA" is not.
    for (const IndicatorEntry &e : entries())
        if (e.code == code)
            return e.type;
    return std::nullopt;
}

const QList<IndicatorCat> &categories()
{
    // These keys must equal the category texts in entries(); a row with a key not listed here is
    // missed by a walk over the categories.
    static const QList<IndicatorCat> list = {
        {"trend", "trend_indicators", QStringLiteral("↗")},
        {"oscillator", "oscillator_indicators", QStringLiteral("◔")},
        {"trendDir", "trend_direction_indicators", QStringLiteral("∿")},
        {"volatility", "volatility_indicators", QStringLiteral("◷")},
        {"volume", "volume_indicators", QStringLiteral("▮")},
    };
    return list;
}

QList<IndicatorEntry> membersOf(const QString &categoryKey)
{
    // Copies in table order; an unknown key gives an empty list.
    QList<IndicatorEntry> members;
    for (const IndicatorEntry &e : entries())
        if (e.category == categoryKey)
            members.append(e);
    return members;
}

QList<IndicatorEntry> menuMembersOf(const QString &categoryKey)
{
    QList<IndicatorEntry> members;
    for (const IndicatorEntry &e : entries()) {
        // Only the grouping differs from membersOf: "volatility" gives atr, bbw, stddev and vp,
        // and "volume" is left with obv and mfi. The copied entry still says "volume" as its
        // category.
        const QString category =
            e.type == IndicatorType::vp ? QStringLiteral("volatility") : e.category;
        if (category == categoryKey)
            members.append(e);
    }
    return members;
}

int periodOf(const QString &text)
{
    bool ok = false;
    const int period = text.trimmed().toInt(&ok);
    // Text that is not a whole number, such as "", "abc" or "12.5", gives the general default, not
    // the one of the selected indicator; " 14 " gives 14.
    return ok ? period : IndicatorDef::defaultPeriod;
}

} // namespace IndicatorCatalogue

IndicatorDialogState::IndicatorDialogState(std::optional<QString> preselect)
    : _selected(_defaultSelection(preselect))
{
    // Only a known code opens its category, so that the preselected entry is in view. With "boll"
    // the "trend" category opens and the period text becomes "20"; an unknown code selects ma and
    // opens nothing.
    if (preselect && IndicatorCatalogue::typeOfCode(*preselect))
        _allCatKeys().remove(IndicatorCatalogue::entry(_selected).category);
    _periodText = QString::number(IndicatorCatalogue::entry(_selected).defaultPeriod);
}

QSet<QString> &IndicatorDialogState::_allCatKeys()
{
    // One set for the whole program, starting with every category collapsed. What one dialog opens
    // is still open in the next.
    static QSet<QString> collapsed = [] {
        QSet<QString> all;
        for (const IndicatorCat &cat : IndicatorCatalogue::categories())
            all.insert(cat.key);
        return all;
    }();
    return collapsed;
}

IndicatorType IndicatorDialogState::_defaultSelection(const std::optional<QString> &preselect)
{
    if (preselect && !preselect->isEmpty())
        if (const auto type = IndicatorCatalogue::typeOfCode(*preselect))
            return *type;
    return IndicatorType::ma;
}

bool IndicatorDialogState::collapsed(const QString &categoryKey) const
{
    return _allCatKeys().contains(categoryKey);
}

void IndicatorDialogState::select(IndicatorType type)
{
    _selected = type;
    // Replaces whatever period was typed for the indicator selected before.
    _periodText = QString::number(IndicatorCatalogue::entry(type).defaultPeriod);
}

void IndicatorDialogState::setColorIndex(int index)
{
    // _onAdd indexes the palette without a check of its own and relies on this clamp: -1 becomes
    // 0, and a number past the end becomes the last colour.
    _colorIndex = std::clamp(index, 0, int(IndicatorCatalogue::palette.size()) - 1);
}

void IndicatorDialogState::toggleCategory(const QString &categoryKey)
{
    QSet<QString> &set = _allCatKeys();
    // remove() tells whether the key was there, so a collapsed category opens and an open one is
    // put back.
    if (!set.remove(categoryKey))
        set.insert(categoryKey);
}

IndicatorDef IndicatorDialogState::_onAdd() const
{
    // The period text is parsed only here, so half-typed text does no harm before. The state is
    // left unchanged and can add again.
    return IndicatorDef(
        IndicatorCatalogue::entry(_selected).code, IndicatorCatalogue::periodOf(_periodText),
        IndicatorCatalogue::palette[std::size_t(_colorIndex)], _lineStyle == LineStyle::dashed);
}
