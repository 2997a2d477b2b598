/*
 * Turns closed orders, given as JSON rows, into text for three uses: the cells of a history row,
 * the two lines of the history centre and the CSV export. Both time formats go through
 * historyTime, and isCancelledOrder decides in all three whether a profit is shown. The history
 * centre picks its text out of historyRowCells by index, so the order of the cells matters there
 * as well as for historyColumns. The CSV reads the rows by itself, with its own fallback keys and
 * placeholders.
 */
#include "widgets/terminal/records/history_format.h"

#include "services/trade/lots_text.h"
#include "services/trade/zoln_symbols.h"

namespace {

QString historyTime(const Json &value, int offsetHours, const QString &format)
{
    if (value.is_null())
        return QStringLiteral("-");
    const QString text = JsonText::textOf(value);
    if (text.isEmpty())
        return QStringLiteral("-");
    // Sixteen characters are the length of "yyyy-MM-dd HH:mm", so a longer text that can't be
    // parsed is cut where the seconds of such a time would begin.
    const auto shown = shownServiceTime(text, offsetHours, format);
    return shown ? *shown : text.size() < 17 ? text : text.left(16);
}

} // namespace

QString _formatHistoryTimeTz(const Json &value, int offsetHours)
{
    return historyTime(value, offsetHours, QStringLiteral("MM-dd HH:mm"));
}

namespace HistoryCsv {

namespace {

bool readsAsNumber(const QString &text)
{
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

// With the year, so that a file is still read right after New Year.
QString csvTime(const Json &value, int offsetHours)
{
    return historyTime(value, offsetHours, QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A member of `row`, null when absent; `fallback` names the key taken when the first is absent.
Json member(const Json &row, const char *key, const char *fallback = nullptr)
{
    // The fallback is also tried when the first key is present but null. A null under the fallback
    // is returned as it is, so callers need a single is_null test for absent and null.
    auto it = row.find(key);
    if ((it == row.end() || it->is_null()) && fallback)
        it = row.find(fallback);
    return it == row.end() ? Json() : *it;
}

} // namespace

QString escape(const Json &value)
{
    if (value.is_null())
        return {};
    // Only text can get the apostrophe: a JSON number -5.2 is no string, and the text "-5.2" reads
    // as a number, so both stay numbers in a spreadsheet. A lone "-" is exempt because build
    // writes it for lacking values. The apostrophe goes in before the quoting below and so ends up
    // inside the quotes.
    QString text = JsonText::textOf(value);
    if (value.is_string() && !text.isEmpty() && text != QLatin1String("-") &&
        QStringLiteral("=+-@").contains(text.front()) && !readsAsNumber(text))
        text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n'))) {
        // Inner quotes are doubled before the outer pair is added, otherwise the outer pair would
        // be doubled too: a"b becomes "a""b".
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QByteArray build(const QList<Json> &history, int offsetHours, const Translate &t)
{
    // The mark lets spreadsheet programs recognise the file as UTF-8; toUtf8 at the end encodes it
    // along with the rest.
    QString out(QChar(0xFEFF));
    QStringList header;
    // These keys and the entries of `fields` below pair up by position, so a column added, removed
    // or moved in one needs the same change in the other.
    for (const char *key : {"order_no", "symbol", "type", "lot", "open_price", "close_price",
                            "open_time", "close_time", "swap", "profit", "status"})
        header << escape(Json(JsonText::toStd(t(QString::fromLatin1(key)))));
    out += header.join(QLatin1Char(',')) + QLatin1Char('\n');
    const Json lacking("-");
    for (const Json &row : history) {
        // An absent swap_total counts as 0, while one sent as null stays null and leaves its field
        // empty.
        Json swap = member(row, "swap_total");
        if (swap.is_null() && !row.contains("swap_total"))
            swap = 0;
        const auto orLacking = [&lacking](Json value) { return value.is_null() ? lacking : value; };
        Json number = member(row, "order_number", "order_no");
        // member takes a single fallback, so the third key needs a step of its own.
        if (number.is_null())
            number = member(row, "id");
        const Json fields[] = {
            number,
            member(row, "symbol"),
            member(row, "side", "type"),
            member(row, "lots"),
            orLacking(member(row, "open_price")),
            orLacking(member(row, "close_price")),
            Json(JsonText::toStd(csvTime(member(row, "open_time", "created_at"), offsetHours))),
            Json(JsonText::toStd(csvTime(member(row, "close_time", "closed_at"), offsetHours))),
            swap,
            isCancelledOrder(row) ? lacking : orLacking(member(row, "profit")),
            orLacking(member(row, "status")),
        };
        QStringList line;
        for (const Json &field : fields)
            line << escape(field);
        out += line.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out.toUtf8();
}

QString suggestedName(QDate today)
{
    return QStringLiteral("ZOLN_history_") + today.toString(Qt::ISODate) + QStringLiteral(".csv");
}

} // namespace HistoryCsv

// The entries match the cells of historyRowCells one for one. The 0 has to stay last, because a
// rest column uses up the row: the fixed widths add up to 922, so a row of 1000 leaves 78 for the
// profit.
const std::vector<HistoryColumn> &historyColumns()
{
    // Every title of the twelve languages is shown whole at the window's default width; the
    // profit takes the rest.
    static const std::vector<HistoryColumn> columns{
        {"symbol", 70},       {"type", 48},       {"lot", 64},         {"open_price", 110},
        {"close_price", 125}, {"open_time", 112}, {"close_time", 121}, {"order_no", 130},
        {"account", 64},      {"swap", 78},       {"profit", 0}};
    return columns;
}

bool isCancelledOrder(const Json &row)
{
    // A status that is absent or not text counts as not cancelled. Case is ignored, so "CANCELED"
    // matches.
    const auto it = row.find("status");
    if (it == row.end() || !it->is_string())
        return false;
    const QString status = JsonText::textOf(*it).toLower();
    return status == QLatin1String("cancelled") || status == QLatin1String("canceled");
}

std::vector<Cell> historyRowCells(const Json &row, const QString &accountNumber, int offsetHours,
                                  const Translate &t)
{
    using namespace TerminalNumbers;
    const auto text = [&row](const char *key) {
        const auto it = row.find(key);
        return it == row.end() || it->is_null() ? QString() : JsonText::textOf(*it);
    };
    const QString symbol = text("symbol");
    const int digits = int(ZolnSymbols::digits(symbol));
    QString side = text("side");
    if (side.isEmpty())
        side = text("type");
    side = side.toLower();
    Cell sideCell{QStringLiteral("-"), Tone::Secondary};
    if (side == QLatin1String("buy") || side == QLatin1String("long"))
        sideCell = Cell{t(QStringLiteral("buy")), Tone::Rising};
    else if (side == QLatin1String("sell") || side == QLatin1String("short"))
        sideCell = Cell{t(QStringLiteral("sell")), Tone::Falling};
    // read gives 0 for an absent price and NaN for an unreadable one; `value > 0` is false for
    // both, so both show "-".
    const auto price = [&](const char *key) {
        const double value = read(row, key, Field::Price);
        return Cell{value > 0 ? fixed(value, digits) : QStringLiteral("-")};
    };
    // Zero takes the rising tone, so a swap of 0 shows as "+0.00".
    const auto signedCell = [](double value) {
        return Cell{signedFixed(value), value >= 0 ? Tone::Rising : Tone::Falling, false, true};
    };
    // A cancelled order never traded: what came of it is that it was cancelled, not a profit of 0.
    const bool cancelled = isCancelledOrder(row);
    const QString orderNumber = text("order_number");
    const auto time = [&row](const char *key) {
        const auto it = row.find(key);
        return it == row.end() ? Json() : *it;
    };
    return {
        Cell{symbol},
        sideCell,
        Cell{Lots::text(read(row, "lots", Field::Lots))},
        price("open_price"),
        price("close_price"),
        Cell{_formatHistoryTimeTz(time("created_at"), offsetHours)},
        Cell{_formatHistoryTimeTz(time("closed_at"), offsetHours)},
        Cell{orderNumber.isEmpty() ? QStringLiteral("-") : orderNumber},
        Cell{accountNumber},
        signedCell(read(row, "swap_total", Field::Money)),
        cancelled ? Cell{t(QStringLiteral("cancelled")), Tone::Secondary, false, true}
                  : signedCell(read(row, "profit", Field::Money)),
    };
}

HistoryCentreLines historyCentreLines(const Json &row, int offsetHours, const Translate &t)
{
    // The account number stays empty because its cell isn't used here. The indexes below are
    // positions in historyRowCells: 4 is the close price, 6 the close time, 10 the profit or the
    // word for cancelled.
    const std::vector<Cell> cells = historyRowCells(row, {}, offsetHours, t);
    // "-" is a figure of its own: the parts of the line stand apart.
    const QString separator = QStringLiteral("  ·  ");
    QString time = cells[6].text;
    if (time == QLatin1String("-"))
        time = _formatHistoryTimeTz(row.value("updated_at", Json()), offsetHours);
    const QString outcome =
        isCancelledOrder(row) ? cells[10].text
                              : t(QStringLiteral("profit")) + QStringLiteral(": ") + cells[10].text;
    return {cells[0].text + QLatin1Char(' ') + cells[1].text + QLatin1Char(' ') + cells[2].text +
                t(QStringLiteral("lots_unit")),
            t(QStringLiteral("close_price")) + QStringLiteral(": ") + cells[4].text + separator +
                outcome + separator + t(QStringLiteral("time")) + QStringLiteral(": ") + time};
}
