/*
 * Carries the quote list's choices to and from JSON and divides the list's width among its
 * columns. load starts from the defaults and lets apply lay the stored members over them; save
 * writes what toJson gives, in the shape apply reads. columnKeys is the common list behind the
 * sort check, the stored flexes and the display order. The functions in market_watch are plain
 * arithmetic on flex units and pixels and keep no state beyond the remainder in ColumnDrag.
 */
#include "widgets/market/market_watch_settings.h"

#include "base/diagnostics.h"
#include "base/json_file.h"
#include "base/storage_paths.h"

#include <algorithm>
#include <cmath>

namespace {

// Strict about the type: a stored 1 or "true" is ignored and the present value stays.
void applyBool(const Json &stored, const char *key, bool &out)
{
    const auto it = stored.find(key);
    if (it != stored.end() && it->is_boolean())
        out = it->get<bool>();
}

} // namespace

const QStringList &MarketWatchSettings::columnKeys()
{
    static const QStringList keys{QStringLiteral("name"),   QStringLiteral("bid"),
                                  QStringLiteral("ask"),    QStringLiteral("spread"),
                                  QStringLiteral("change"), QStringLiteral("change_pct"),
                                  QStringLiteral("time")};
    return keys;
}

bool MarketWatchSettings::isSortKey(const QString &key)
{
    // The spread can be shown but not sorted by, matching compareSorted, which has no branch for
    // it.
    return key != QLatin1String("spread") && columnKeys().contains(key);
}

QStringList MarketWatchSettings::shownColumns() const
{
    // These three do not depend on a switch. The symbol must stay first, because columnWidths
    // treats index 0 as the column that gives way.
    QStringList shown{QStringLiteral("name"), QStringLiteral("bid"), QStringLiteral("ask")};
    if (showSpread)
        shown << QStringLiteral("spread");
    if (showChange)
        shown << QStringLiteral("change") << QStringLiteral("change_pct");
    if (showTimeColumn)
        shown << QStringLiteral("time");
    return shown;
}

void MarketWatchSettings::apply(const Json &stored)
{
    if (!stored.is_object())
        return;
    applyBool(stored, "showChange", showChange);
    applyBool(stored, "showGrid", showGrid);
    applyBool(stored, "showTimeColumn", showTimeColumn);
    applyBool(stored, "showSpread", showSpread);
    applyBool(stored, "sortAsc", sortAsc);
    const auto key = stored.find("sortKey");
    if (key != stored.end() && !key->is_null()) {
        // A text that is no sort key leaves the present choice, as null and a missing member do.
        const QString text = JsonText::textOf(*key);
        if (isSortKey(text))
            sortKey = text;
    }
    const auto flex = stored.find("colFlex");
    // Leaves the function, so members read after the flexes would be skipped whenever "colFlex" is
    // missing.
    if (flex == stored.end() || !flex->is_object())
        return;
    for (const QString &column : columnKeys()) {
        const auto value = flex->find(JsonText::toStd(column));
        if (value == flex->end() || !value->is_number())
            continue;
        // The range is checked before the conversion to int, so a huge number cannot overflow it.
        // 3.9 becomes 3 and 12.5 becomes 12, while 0.9 becomes 0 and is dropped.
        const double whole = std::trunc(value->get<double>());
        if (whole >= market_watch::kFlexMin && whole <= market_watch::kFlexMax)
            colFlex.insert(column, int(whole));
    }
}

Json MarketWatchSettings::toJson() const
{
    Json flex = Json::object();
    for (const QString &column : columnKeys())
        flex[JsonText::toStd(column)] = flexOf(column);
    return Json{{"showChange", showChange},
                {"showGrid", showGrid},
                {"showTimeColumn", showTimeColumn},
                {"showSpread", showSpread},
                {"sortKey", sortKey ? Json(JsonText::toStd(*sortKey)) : Json()},
                {"sortAsc", sortAsc},
                {"colFlex", flex}};
}

QString MarketWatchSettings::filePath()
{
    return StoragePaths::file(StoragePaths::Fallback::HomeZoln, QStringLiteral("mw_state.json"));
}

MarketWatchSettings MarketWatchSettings::load(const QString &path)
{
    MarketWatchSettings settings;
    const JsonFile::ReadResult read = JsonFile::read(path);
    if (read.ok() && read.value.is_object()) {
        settings.apply(read.value);
    } else if (read.status == JsonFile::ReadResult::Status::Damaged || read.ok()) {
        // Covers damaged text and readable JSON of another kind. Any other failed read just gives
        // the defaults and leaves the path alone.
        JsonFile::setAside(path);
        Diagnostics::debugLine(
            QStringLiteral("MarketWatch"),
            QStringLiteral("mw_state.json is not a settings object; kept aside"));
    }
    return settings;
}

bool MarketWatchSettings::save(const QString &path) const
{
    return JsonFile::write(path, toJson());
}

namespace market_watch {

std::pair<int, int> resizeFlexPair(int left, int right, int units)
{
    // The sum can change at the limits: 11 and 3 moved by 3 units give 12 and 1.
    return {std::clamp(left + units, kFlexMin, kFlexMax),
            std::clamp(right - units, kFlexMin, kFlexMax)};
}

int ColumnDrag::update(int dx)
{
    // Example: 25 pixels give 1 unit and leave 7; a further 11 make 18, which gives the next unit.
    // Leftward drags work alike, with a negative remainder.
    remainder += dx;
    const int units = remainder / kDragUnit; // truncates toward zero
    remainder -= units * kDragUnit;
    return units;
}

QList<double> columnWidths(const MarketWatchSettings &settings, int width,
                           const QList<double> &least)
{
    const QStringList shown = settings.shownColumns();
    int total = 0;
    for (const QString &key : shown)
        total += settings.flexOf(key);
    // Example: width 416 leaves 400, so three columns of flex 2 get about 133.3 each.
    const double share = std::max(width - kStarColumn, 40);
    QList<double> widths;
    for (const QString &key : shown)
        widths << share * settings.flexOf(key) / total;
    if (least.size() != widths.size())
        return widths;
    // A figure column takes the room its figures need from the symbol column, which gives way
    // down to its own least width; beyond that the columns are wider than the list.
    double figures = 0;
    // Example: with a share of 400, three equal flexes and least widths 80, 150 and 100, the
    // figure columns take 150 and 133.3, leaving 116.7 for the symbol. With 200 for both figures
    // the symbol keeps 80 and the sum is 480.
    for (qsizetype i = 1; i < widths.size(); ++i)
        figures += widths[i] = std::max(widths[i], least[i]);
    widths[0] = std::max(share - figures, least[0]);
    return widths;
}

} // namespace market_watch
