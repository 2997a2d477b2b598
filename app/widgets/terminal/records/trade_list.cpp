/*
 * Turns one poll's positions and pending orders into the flat row list of the trade tab, and each
 * row into its cells, its key and its text actions. _positionGroups chooses the variant
 * alternative of a row; tradeRowCells, tradeItemKey and rowActions then branch on that
 * alternative. The cell builders return their cells by position, in the order of tradeColumns, so
 * a column added or moved there has to change in the builders too. Unreadable numbers travel as
 * NaN, or as null in a pending row, and turn into text in the cells.
 */
#include "widgets/terminal/records/trade_list.h"

#include "services/trade/lots_text.h"
#include "services/trade/zoln_symbols.h"
#include "widgets/terminal/records/history_format.h"

#include <QGuiApplication>
#include <QHash>

#include <limits>

using namespace TerminalNumbers;

// The sums go through same(), for which two NaNs are equal. With plain == a group holding a NaN
// sum would differ from its own copy.
bool PositionGroup::operator==(const PositionGroup &o) const
{
    return symbol == o.symbol && positions == o.positions && same(totalLots, o.totalLots) &&
           same(totalProfit, o.totalProfit) && same(totalSwap, o.totalSwap) &&
           expanded == o.expanded;
}

// Symbols keep the order of their first position, which the hash alone would lose: EURUSD, XAUUSD,
// EURUSD gives the EURUSD group, then the XAUUSD position. The pending rows follow in the order
// they came.
std::vector<TradeItem> _positionGroups(const QList<Position> &positions, const QList<Json> &pending,
                                       const QSet<QString> &expandedSymbols)
{
    QStringList order;
    QHash<QString, QList<Position>> bySymbol;
    for (const Position &p : positions) {
        auto it = bySymbol.find(p.symbol);
        if (it == bySymbol.end()) {
            order << p.symbol;
            it = bySymbol.insert(p.symbol, {});
        }
        it->append(p);
    }
    std::vector<TradeItem> items;
    // An upper bound: every position as a row, a header for every symbol, the pending rows and
    // their heading. The list therefore grows without moving its items.
    items.reserve(positions.size() + order.size() + pending.size() + 1);
    for (const QString &symbol : order) {
        const QList<Position> &members = bySymbol[symbol];
        // A lone position is listed as itself, with no header, even when its symbol is among the
        // expanded ones.
        if (members.size() == 1) {
            items.emplace_back(members.front());
            continue;
        }
        PositionGroup group;
        group.symbol = symbol;
        group.positions = members;
        group.expanded = expandedSymbols.contains(symbol);
        Lots::Sum lots;
        for (const Position &p : members) {
            lots.add(p.lots);
            group.totalProfit += p.profit;
            group.totalSwap += p.swap;
        }
        group.totalLots = lots.value();
        items.emplace_back(std::move(group));
        // The group was moved into the list just above, so the set is asked again instead of the
        // group. `members` still refers to the hash's own list and stays valid.
        if (expandedSymbols.contains(symbol))
            for (const Position &p : members)
                items.emplace_back(p);
    }
    // Without pending orders there is no heading either.
    if (!pending.isEmpty()) {
        items.emplace_back(PendingHeader{});
        for (const Json &row : pending)
            items.emplace_back(row);
    }
    return items;
}

namespace {

QString textAt(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it == row.end() || it->is_null() ? QString() : JsonText::textOf(*it);
}

// Zero counts as rising, in step with the "+" that signedFixed writes for it. NaN fails the
// comparison and takes the falling tone.
Tone signTone(double value)
{
    return value >= 0 ? Tone::Rising : Tone::Falling;
}

int digitsOf(const QString &symbol)
{
    return int(ZolnSymbols::digits(symbol));
}

// A stop loss or take profit in the symbol's decimals; "-" when none is set.
QString levelText(double level, int digits)
{
    // NaN is not above 0, so an unreadable level reads "-" just as an unset one does.
    return level > 0 ? fixed(level, digits) : QStringLiteral("-");
}

// The direction column's word for a side: "BUY" or "SELL" in the current language.
QString directionText(bool buy, const Translate &t)
{
    return t(buy ? QStringLiteral("direction_buy") : QStringLiteral("direction_sell"));
}

std::vector<Cell> positionCells(const Position &p, const TradeRowContext &c)
{
    const int digits = digitsOf(p.symbol);
    const Tone side = p.isBuy() ? Tone::Rising : Tone::Falling;
    Cell swap;
    // A swap of exactly zero reads "0" rather than "+0.00". NaN is not equal to 0 and goes on to
    // signedFixed, which writes "-".
    if (p.swap == 0)
        swap = Cell{QStringLiteral("0"), Tone::Rising};
    else
        swap = Cell{signedFixed(p.swap), signTone(p.swap)};
    return {
        Cell{p.orderNo},
        Cell{_formatHistoryTimeTz(Json(JsonText::toStd(p.time)), c.tzOffsetHours)},
        Cell{p.symbol},
        Cell{c.t(p.isBuy() ? QStringLiteral("buy") : QStringLiteral("sell")), side},
        Cell{directionText(p.isBuy(), c.t), side},
        Cell{Lots::text(p.lots)},
        Cell{fixed(p.openPrice, digits)},
        Cell{fixed(p.currentPrice, digits)},
        Cell{levelText(p.sl, digits)},
        Cell{levelText(p.tp, digits)},
        Cell{signedFixed(p.profit), signTone(p.profit), true},
        swap,
        Cell{},
    };
}

// The group needs at least one position, since front() of an empty list is undefined;
// _positionGroups builds groups from two up. The count takes the time column, and both prices are
// those of the first position, not averages.
std::vector<Cell> groupCells(const PositionGroup &g, const TradeRowContext &c)
{
    const int digits = digitsOf(g.symbol);
    const Position &first = g.positions.front();
    // A closed group's mark points the way its row reads.
    const QString mark = g.expanded                         ? QStringLiteral("▾ ")
                         : QGuiApplication::isRightToLeft() ? QStringLiteral("◂ ")
                                                            : QStringLiteral("▸ ");
    return {
        Cell{mark + g.symbol, Tone::Text, true},
        Cell{QString::number(g.positions.size()) + c.t(QStringLiteral("position_count"))},
        Cell{},
        Cell{},
        Cell{},
        Cell{Lots::text(g.totalLots)},
        Cell{fixed(first.openPrice, digits), Tone::Secondary},
        Cell{fixed(first.currentPrice, digits)},
        Cell{},
        Cell{},
        Cell{signedFixed(g.totalProfit), signTone(g.totalProfit), true},
        Cell{signedFixed(g.totalSwap), signTone(g.totalSwap)},
        Cell{},
    };
}

// A missing member, a null and a text all become NaN, which fails tests such as "> 0" and which
// fixed() writes as "-".
double numberAt(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_number() ? it->get<double>()
                                              : std::numeric_limits<double>::quiet_NaN();
}

std::vector<Cell> pendingCells(const Json &row, const TradeRowContext &c)
{
    const QString type = textAt(row, "type");
    const QString symbol = textAt(row, "symbol");
    const int digits = digitsOf(symbol);
    // The underscore belongs to the test: "buy_limit" is a buy, while a bare "buy" or an unknown
    // type is coloured as a sell.
    const bool buy = type.startsWith(QLatin1String("buy_"));
    const Tone side = buy ? Tone::Rising : Tone::Falling;
    // A stop limit waits for its trigger before its price counts: both are shown.
    Cell trigger;
    // The trigger stands in the current-price column. A stop price of 0 or NaN leaves that cell
    // empty, and where the full text does not fit, the figure is shown without its label.
    if (const double stop = numberAt(row, "stopPrice"); stop > 0)
        trigger = Cell{c.t(QStringLiteral("stop_trigger")) + QLatin1Char(' ') + fixed(stop, digits),
                       Tone::Secondary,
                       false,
                       false,
                       1,
                       fixed(stop, digits)};
    QStringList state;
    const QString status = textAt(row, "status");
    const QString key = QStringLiteral("order_status_") + status;
    // A label that comes back equal to its key counts as untranslated, and the service's own
    // status word is shown instead of the key.
    const QString label = c.t(key);
    state << (label == key ? status : label);
    if (const QString tif = textAt(row, "tif"); !tif.isEmpty())
        state << tif;
    return {
        Cell{textAt(row, "orderNo"), Tone::Secondary},
        Cell{_formatHistoryTimeTz(row.value("time", Json()), c.tzOffsetHours)},
        Cell{symbol},
        // The label names the side too ("Sell Stop Limit"): it takes the direction's column.
        Cell{orderTypeLabel(type, c.t), side, false, false, 2},
        Cell{},
        Cell{Lots::text(numberAt(row, "lots"))},
        Cell{fixed(numberAt(row, "price"), digits)},
        trigger,
        Cell{levelText(numberAt(row, "sl"), digits)},
        Cell{levelText(numberAt(row, "tp"), digits)},
        Cell{},
        Cell{},
        // Right of the row's actions, in the action column.
        Cell{state.join(QStringLiteral(" · ")), Tone::Secondary, false, true},
    };
}

} // namespace

QString orderTypeLabel(const QString &type, const Translate &t)
{
    // Only the known types: a type the service adds later must not be looked up as some other
    // text that happens to have its name.
    static const QStringList known{"buy_limit",  "sell_limit",     "buy_stop",
                                   "sell_stop",  "buy_stop_limit", "sell_stop_limit",
                                   "buy_market", "sell_market"};
    return known.contains(type) ? t(type) : type;
}

// The prefix keeps a position and a pending order with the same ids apart. The "#" keeps the two
// ids from running together: 1 and 23 give "p:1#23", 12 and 3 give "p:12#3".
QString tradeItemKey(const TradeItem &item)
{
    return std::visit(
        [](const auto &value) -> QString {
            using T = std::decay_t<decltype(value)>;
            // The branches must be if constexpr, because each uses members that the other
            // alternatives lack. A new alternative of the variant would land in the last branch,
            // which reads its value as Json.
            if constexpr (std::is_same_v<T, Position>)
                return QStringLiteral("p:") + value.apiOrderId + QLatin1Char('#') + value.orderNo;
            else if constexpr (std::is_same_v<T, PositionGroup>)
                return QStringLiteral("g:") + value.symbol;
            else if constexpr (std::is_same_v<T, PendingHeader>)
                return QStringLiteral("h");
            else
                return QStringLiteral("o:") + textAt(value, "apiOrderId") + QLatin1Char('#') +
                       textAt(value, "orderNo");
        },
        item);
}

// The weights add up to 1270, so the action column with 324 takes about a quarter of the width. A
// pending row's type label spans type and direction, 58 + 66 = 124.
const std::vector<TradeColumn> &tradeColumns()
{
    // Pixels at the window's default width: every title of the twelve languages is shown whole
    // there, and the row's actions keep the rest.
    static const std::vector<TradeColumn> columns{
        {"order_no", 84},  {"time", 84},        {"symbol", 66},      {"type", 58},
        {"direction", 66}, {"lot", 64},         {"open_price", 114}, {"current_price", 92},
        {"stop_loss", 78}, {"take_profit", 88}, {"profit", 70},      {"swap", 82},
        {"action", 324}};
    return columns;
}

std::vector<Cell> tradeRowCells(const TradeItem &item, const TradeRowContext &context)
{
    if (const auto *p = std::get_if<Position>(&item))
        return positionCells(*p, context);
    if (const auto *g = std::get_if<PositionGroup>(&item))
        return groupCells(*g, context);
    if (std::holds_alternative<PendingHeader>(item))
        return {Cell{context.t(QStringLiteral("pending_orders")), Tone::Text, true}};
    // The three other alternatives are ruled out above, so this get cannot throw.
    return pendingCells(std::get<Json>(item), context);
}

// The ids, not the labels, tell the handler what to do: a position and a pending row both show
// "modify" but send different ids. The pending heading has no actions.
std::vector<RowAction> rowActions(const TradeItem &item)
{
    if (std::holds_alternative<Position>(item))
        return {{QStringLiteral("modify"), QStringLiteral("modify"), Tone::Accent},
                {QStringLiteral("trailing"), QStringLiteral("trailing"), Tone::Secondary},
                {QStringLiteral("close"), QStringLiteral("close_position"), Tone::Falling}};
    if (std::holds_alternative<PositionGroup>(item))
        return {{QStringLiteral("close_symbol"), QStringLiteral("close_position"), Tone::Falling}};
    if (std::holds_alternative<Json>(item))
        return {{QStringLiteral("modify_pending"), QStringLiteral("modify"), Tone::Accent},
                {QStringLiteral("delete_pending"), QStringLiteral("delete"), Tone::Falling}};
    return {};
}
