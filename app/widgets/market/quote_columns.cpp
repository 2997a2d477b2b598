/*
 * Supplies the headings and cell texts of a quote table by column key, and works out the least
 * width for each shown column. leastWidths measures the very texts that title, sortMark and
 * cellText return, so a change to their wording or format also changes the widths.
 */
#include "widgets/market/quote_columns.h"

#include "services/account/timezone_utils.h"
#include "services/desktop/language_service.h"

#include <QFontMetricsF>

#include <algorithm>

namespace QuoteColumns {

QString title(const QString &key)
{
    if (key == QLatin1String("name"))
        return LanguageService::tt(QStringLiteral("symbol"));
    if (key == QLatin1String("change"))
        return LanguageService::tt(QStringLiteral("change_amount"));
    return LanguageService::tt(key); // bid, ask, spread, change_pct, time
}

QString sortMark(bool ascending)
{
    return ascending ? QStringLiteral(" ▲") : QStringLiteral(" ▼");
}

QString cellText(const SymbolItem &row, const QString &key)
{
    if (key == QLatin1String("name"))
        return row.symbol;
    if (key == QLatin1String("bid"))
        return row.bidStr();
    if (key == QLatin1String("ask"))
        return row.askStr();
    if (key == QLatin1String("spread"))
        return row.spreadStr();
    if (key == QLatin1String("change"))
        return row.changeStr();
    if (key == QLatin1String("change_pct"))
        return row.changePctStr();
    // Any key not matched above ends here, so a new column needs its own branch or it shows the
    // time.
    return TimezoneUtils::formatTimeWithSeconds(row.updatedAt);
}

QList<double> leastWidths(const QStringList &shown, const QList<SymbolItem> &rows,
                          const Measure &measure)
{
    QFont bold = measure.rowFont;
    bold.setBold(true);
    const QFontMetricsF symbols(measure.rowFont), figures(bold), titles(measure.titleFont);
    QList<double> widths;
    for (const QString &key : shown) {
        double widest = 0;
        const bool isName = key == QLatin1String("name");
        // Without rows the widest stays 0, and a figure column is then sized by its heading.
        for (const SymbolItem &row : rows)
            widest = std::max(widest,
                              (isName ? symbols : figures).horizontalAdvance(cellText(row, key)));
        if (isName) {
            // kSymbolFloor acts as an upper limit here: longer symbols do not raise the least
            // width beyond it. The heading is not measured for this column.
            widths << std::min(widest + kSymbolStart + kSymbolEnd, double(kSymbolFloor));
            continue;
        }
        QString heading = title(key);
        // The mark widens only the sorted column, so the widths depend on the sort key as well as
        // on the rows.
        if (measure.sortKey == key)
            heading += sortMark(measure.sortAsc);
        widths << std::max(widest + kFigureEnd + kGap,
                           titles.horizontalAdvance(heading) + kTitleRoom + kGap);
    }
    return widths;
}

} // namespace QuoteColumns
