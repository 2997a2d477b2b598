/*
 * Formats and sums lots by counting decimals in the shortest text that reads back as the same
 * double.
 */
#include "services/trade/lots_text.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

QString shortest(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace

namespace Lots {

QString text(double lots)
{
    if (!std::isfinite(lots))
        return QStringLiteral("-");
    QString text = shortest(lots == 0 ? 0.0 : lots); // no "-0.00"
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const qsizetype decimals = dot < 0 ? 0 : text.size() - dot - 1;
    if (dot < 0)
        text += QLatin1Char('.');
    // So 3 becomes 3.00 and 0.1 becomes 0.10, while 0.005 keeps its three decimals.
    if (decimals < 2)
        text += QString(2 - decimals, QLatin1Char('0'));
    return text;
}

void Sum::add(double lots)
{
    _total += lots;
    // The total already holds the NaN or infinity, which value() then returns unrounded; it has no
    // decimals to count.
    if (!std::isfinite(lots))
        return;
    const QString text = shortest(lots);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        _decimals = std::max(_decimals, int(text.size() - dot - 1));
}

double Sum::value() const
{
    // Past 15 decimals a scale of ten no longer leaves the sum exact: it stays as added.
    if (!std::isfinite(_total) || _decimals > 15)
        return _total;
    // For 0.1 + 0.005 the scale is 1000: the scaled total rounds to 105 and gives 0.105.
    const double scale = std::pow(10.0, _decimals);
    return std::round(_total * scale) / scale;
}

} // namespace Lots
