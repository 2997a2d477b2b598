/*
 * Reads loosely typed JSON draw records and answers with a default wherever a field is missing or
 * of the wrong type, so callers need no checks of their own. placed and noteRecord write the same
 * fields that these readers and hitTest look up. identify stamps a number into each record, which
 * idOf, indexOfId and sameObject compare and forFile strips again. The arrow, fibonacci and
 * measure functions work on plain coordinates and prices and touch no record.
 */
#include "widgets/chart/painter/chart_drawings.h"

#include <QSet>

#include <cmath>

namespace DrawObjects {

namespace {

// Grab distance in canvas pixels; a pointer exactly this far away still counts.
constexpr double reach = 10.0;
constexpr quint32 defaultColour = 0xFF7B68EE;
constexpr const char *idKey = "_id";

QString text(const Json &record, const char *key)
{
    if (!record.is_object())
        return {};
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

// A missing or non-numeric coordinate counts as 0, so a map with only "x": 5 becomes the point (5,
// 0).
double coordinate(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Integers are accepted as well as fractions. Only finiteness is checked, so zero and negative
// numbers are passed on unchanged.
double finiteNumber(const Json &record, const char *key, double fallback)
{
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    return it != record.end() && it->is_number() && std::isfinite(it->get<double>())
               ? it->get<double>()
               : fallback;
}

} // namespace

// Built on the first call and kept until the process ends, so the reference stays valid.
const QStringList &kinds()
{
    static const QStringList all{
        QStringLiteral("trendline"), QStringLiteral("hline"),     QStringLiteral("vline"),
        QStringLiteral("fibonacci"), QStringLiteral("rectangle"), QStringLiteral("text"),
        QStringLiteral("channel"),   QStringLiteral("arrow_up"),  QStringLiteral("arrow_down"),
        QStringLiteral("measure"),   QStringLiteral("ellipse"),   QStringLiteral("triangle"),
        QStringLiteral("note")};
    return all;
}

// A map gives a point whatever it holds, while an array must be exactly two numbers; anything else
// counts as no point.
std::optional<QPointF> point(const Json &record, const char *key)
{
    if (!record.is_object())
        return std::nullopt;
    const auto it = record.find(key);
    if (it == record.end())
        return std::nullopt;
    if (it->is_object())
        return QPointF(coordinate(*it, "x"), coordinate(*it, "y"));
    // The painter's preview carries its points as [x, y] pairs.
    if (it->is_array() && it->size() == 2 && (*it)[0].is_number() && (*it)[1].is_number())
        return QPointF((*it)[0].get<double>(), (*it)[1].get<double>());
    return std::nullopt;
}

Json pointJson(QPointF point)
{
    return Json{{"x", point.x()}, {"y", point.y()}};
}

QString type(const Json &record)
{
    return text(record, "type");
}

QColor colour(const Json &record)
{
    if (record.is_object()) {
        const auto it = record.find("color");
        if (it != record.end() && it->is_number_integer())
            return QColor::fromRgba(quint32(it->get<qint64>()));
    }
    return QColor::fromRgba(defaultColour);
}

double width(const Json &record)
{
    return finiteNumber(record, "width", 1.5);
}

double channelOffset(const Json &record)
{
    return finiteNumber(record, "channelOffset", 40.0);
}

bool visible(const Json &record)
{
    if (!record.is_object())
        return true;
    const auto it = record.find("visible");
    // Only a real boolean false hides a record; 0 or the string "false" does not.
    return !(it != record.end() && it->is_boolean() && !it->get<bool>());
}

// Both fields must be strings that match exactly, case included. A record lacking either belongs
// to no chart and so cannot be grabbed by hitTest.
bool belongsTo(const Json &record, const QString &symbol, const QString &period)
{
    if (!record.is_object())
        return false;
    const auto s = record.find("symbol");
    const auto p = record.find("period");
    return s != record.end() && p != record.end() && s->is_string() && p->is_string() &&
           QString::fromStdString(s->get<std::string>()) == symbol &&
           QString::fromStdString(p->get<std::string>()) == period;
}

// A text record drops `end` and starts with a placeholder text. The other tools store both points,
// even those painted from the start alone.
Json placed(const QString &tool, QPointF start, QPointF end, const QString &symbol,
            const QString &period)
{
    Json record{{"type", JsonText::toStd(tool)}, {"start", pointJson(start)}};
    if (tool == QLatin1String("text")) {
        record["text"] = "Text";
    } else {
        record["end"] = pointJson(end);
    }
    record["symbol"] = JsonText::toStd(symbol);
    record["period"] = JsonText::toStd(period);
    // Written out although it equals the default in channelOffset(), so a placed channel keeps its
    // spacing if that default changes.
    if (tool == QLatin1String("channel"))
        record["channelOffset"] = 40.0;
    return record;
}

Json noteRecord(QPointF start, const QString &text, const QString &symbol, const QString &period)
{
    return Json{{"type", "note"},
                {"start", pointJson(start)},
                {"text", JsonText::toStd(text)},
                {"symbol", JsonText::toStd(symbol)},
                {"period", JsonText::toStd(period)}};
}

// Tests the stored points, not the lines between them: a press on the middle of a long trendline
// finds nothing. List order decides before distance, so a later record 9 px away beats an earlier
// one 1 px away.
std::optional<Hit> hitTest(const Json &list, QPointF p, const QString &symbol,
                           const QString &period)
{
    if (!list.is_array())
        return std::nullopt;
    // Signed on purpose: an empty list starts at -1 and skips the loop, where an unsigned index
    // would wrap around. The index reported counts the skipped records too, so it fits the whole
    // list.
    for (int i = int(list.size()) - 1; i >= 0; --i) {
        const Json &record = list[std::size_t(i)];
        if (!belongsTo(record, symbol, period) || !visible(record))
            continue;
        const auto start = point(record, "start");
        const auto end = point(record, "end");
        const QString kind = type(record);
        if (kind == QLatin1String("hline") && start) {
            if (std::abs(p.y() - start->y()) <= reach)
                return Hit{i, QStringLiteral("start")};
            // A missed level must not fall through to the point tests, which would also try its
            // stored end.
            continue;
        }
        if (kind == QLatin1String("vline") && start) {
            if (std::abs(p.x() - start->x()) <= reach)
                return Hit{i, QStringLiteral("start")};
            continue;
        }
        // Tested before the end, so when both points are within reach the start is the one
        // grabbed.
        if (start && QLineF(p, *start).length() <= reach)
            return Hit{i, QStringLiteral("start")};
        if (end && QLineF(p, *end).length() <= reach)
            return Hit{i, QStringLiteral("end")};
    }
    return std::nullopt;
}

// ---- Identity ----

qint64 idOf(const Json &record)
{
    if (!record.is_object())
        return 0;
    const auto it = record.find(idKey);
    return it != record.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

// Keeps the first record holding a number and renumbers later ones that repeat it or have none
// above zero. With the counter at 0, numbers 3, 3 and none become 3, 4 and 5.
void identify(Json &list)
{
    static qint64 lastId = 0; // process-wide, so that a number is never given twice
    if (!list.is_array())
        return;
    // Lifts the counter over every number already in the list before any is given out; otherwise a
    // new number could equal one held by a record further down.
    for (const Json &record : list)
        lastId = std::max(lastId, idOf(record));
    QSet<qint64> seen;
    for (Json &record : list) {
        if (!record.is_object())
            continue;
        const qint64 id = idOf(record);
        if (id > 0 && !seen.contains(id)) {
            seen.insert(id);
            continue;
        }
        record[idKey] = ++lastId;
        seen.insert(lastId);
    }
}

std::optional<int> indexOfId(const Json &list, qint64 id)
{
    // idOf answers 0 for a record without a number, so looking for 0 would find the first
    // unnumbered record.
    if (id <= 0 || !list.is_array())
        return std::nullopt;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (idOf(list[i]) == id)
            return int(i);
    return std::nullopt;
}

bool sameObject(const Json &a, const Json &b)
{
    const qint64 id = idOf(a);
    // Two records without a number both read as 0 and must not pass for the same object.
    return id > 0 && id == idOf(b);
}

// Strips a copy, so the list in memory keeps the numbers that a pending edit or highlight still
// refers to.
Json forFile(const Json &list)
{
    Json copy = list;
    if (copy.is_array())
        for (Json &record : copy)
            if (record.is_object())
                record.erase(idKey);
    return copy;
}

// ---- Geometry and texts ----

ArrowLines arrowLines(QPointF tip, QPointF d)
{
    // `d` is expected to have length 1, as the lengths scale with it. For a tip at (100, 100) and
    // d (0, -1) the tail is (100, 124) and the barbs start at (104.2, 118) and (95.8, 118).
    const QPointF tail = tip - d * 24;
    const QPointF b1 = tail + QPointF(d.x() * 0.5 - d.y() * 0.35, d.y() * 0.5 + d.x() * 0.35) * 12;
    const QPointF b2 = tail + QPointF(d.x() * 0.5 + d.y() * 0.35, d.y() * 0.5 - d.x() * 0.35) * 12;
    return {QLineF(tail, tip), QLineF(b1, tip), QLineF(b2, tip)};
}

// 0% lies at the larger y, the lower edge on the canvas, whichever point was set first. For y's
// 100 and 200 the 23.6% level is at 176.4 and 100% at 100.
std::array<FibLevel, 5> fibonacciLevels(double y0, double y1)
{
    const double top = std::min(y0, y1);
    const double bottom = std::max(y0, y1);
    std::array<FibLevel, 5> levels{};
    // Must hold as many ratios as the array has levels, since the loop runs by the array's size.
    const double ratios[] = {0.0, 0.236, 0.382, 0.618, 1.0};
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = {bottom - (bottom - top) * ratios[i],
                     QString::number(ratios[i] * 100, 'f', 1) + QLatin1Char('%')};
    return levels;
}

QString measureLabel(double p0, double p1, int digits)
{
    const double diff = p1 - p0;
    // Relative to the start price, with 0 standing in when that price is 0 and the division has no
    // result. From 1.25 to 1.20 with 2 digits the label reads "-0.05 (-4.00%)".
    const double pct = p0 == 0 ? 0.0 : diff / p0 * 100;
    // A negative number carries its own minus.
    const QString sign = diff >= 0 ? QStringLiteral("+") : QString();
    return sign + QString::number(diff, 'f', std::clamp(digits, 0, 12)) + QStringLiteral(" (") +
           sign + QString::number(pct, 'f', 2) + QStringLiteral("%)");
}

} // namespace DrawObjects
