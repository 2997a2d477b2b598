/*
 * Turns one poll's product list and price map into the next list of rows, and picks and orders the
 * rows to show. mergeQuotes takes one of two paths, a rebuild in product order or an update in
 * place; both fetch a row's quote through usableQuote and hand it to updateRow, which applies the
 * move rule and records the result in the QuoteMerge. Nothing is kept between calls: the caller
 * passes the old rows in and stores the returned ones. The JSON readers sort each member into
 * absent, good or bad, so a malformed entry is reported and left out while the rest of the poll
 * goes on. shownRows filters first and then sorts, so the sort sees no more rows than will be
 * shown.
 */
#include "widgets/market/market_watch_rows.h"

#include "base/json_fields.h"
#include "services/trade/market_api_service.h"

#include <algorithm>
#include <cmath>

namespace {

// A move counts when it is more than 1e-9; the difference is rounded to 1e-11 first, so a price
// written 1e-9 away (1.100000001 against 1.1) is no move despite binary rounding.
bool isMove(double oldPrice, double newPrice)
{
    // The difference is counted in steps of 1e-11, so the limit is 100 steps: 1.10001 against 1.1
    // gives about 1000000 and counts, a difference of 1e-9 gives 100 and does not.
    return std::round(std::abs(newPrice - oldPrice) * 1e11) > 100;
}

// A member read from a product or quote: absent (or null), a number of either kind, or malformed.
enum class Field { Absent, Ok, Bad };

// Null counts as absent. `out` stays untouched on Absent but may already be overwritten on Bad, so
// callers may use it on Ok alone.
Field readNumber(const Json &object, const char *key, double &out)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return Field::Absent;
    if (!it->is_number())
        return Field::Bad;
    out = it->get<double>();
    // Infinity and NaN are refused here, because the comparisons of the move rule and of the sort
    // give no sensible order with them.
    return std::isfinite(out) ? Field::Ok : Field::Bad;
}

// A price, or 0 for none yet; a negative or absurd one is malformed like a text would be.
Field readPrice(const Json &object, const char *key, double &out)
{
    const Field field = readNumber(object, key, out);
    // Zero is let through before the range check, since it stands for a side without a price and
    // must not make the whole quote malformed.
    if (field == Field::Ok && out != 0 && !MarketApiService::isPrice(out))
        return Field::Bad;
    return field;
}

// A change of the day, in price units or per cent, of either sign.
Field readChange(const Json &object, const char *key, double &out)
{
    const Field field = readNumber(object, key, out);
    // The bound is on the size, so a fall as large as the highest price passes just as a rise
    // does.
    if (field == Field::Ok && std::abs(out) > MarketApiService::maxPrice)
        return Field::Bad;
    return field;
}

// An empty text is Ok, not Absent. Callers that need a real word must test for emptiness
// themselves, as readProduct does for the symbol.
Field readText(const Json &object, const char *key, QString &out)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return Field::Absent;
    if (!it->is_string())
        return Field::Bad;
    out = JsonText::fromStd(it->get<std::string>());
    return Field::Ok;
}

// The fields of one quote map that the merge reads; `valid` false when one of them is malformed.
struct Quote {
    // Kept apart from `valid`, so that a symbol missing from the price map can be told from one
    // whose entry is broken; the latter is what gets reported.
    bool present = false;
    bool valid = true;
    // An empty optional means the quote did not give the member, which leaves the row's value
    // alone. A 0 that was sent is a value and replaces the old one.
    std::optional<double> bid, ask, change, changePct;
    QString updatedAt;
};

// The lookup uses the upper-case symbol, so the keys of the price map must be upper case, however
// the row or product spells it.
Quote readQuote(const Json &prices, const QString &symbol)
{
    Quote quote;
    if (!prices.is_object())
        return quote;
    const auto it = prices.find(JsonText::toStd(symbol.toUpper()));
    if (it == prices.end())
        return quote;
    quote.present = true;
    if (!it->is_object()) {
        quote.valid = false;
        return quote;
    }
    // The reader is a parameter so that prices and changes each get their own range rule. A bad
    // member marks the quote invalid without stopping the read, and usableQuote then drops the
    // quote as a whole.
    const auto number = [&](auto read, const char *key, std::optional<double> &out) {
        double value = 0;
        const Field field = read(*it, key, value);
        if (field == Field::Bad)
            quote.valid = false;
        if (field == Field::Ok)
            out = value;
    };
    number(readPrice, "bid", quote.bid);
    number(readPrice, "ask", quote.ask);
    number(readChange, "change", quote.change);
    number(readChange, "change_pct", quote.changePct);
    if (readText(*it, "updated_at", quote.updatedAt) == Field::Bad)
        quote.valid = false;
    return quote;
}

// The fields of one product; `valid` false when it cannot give a row.
struct Product {
    bool valid = false;
    QString symbol;
    SymbolCategory category = SymbolCategory::forex;
    int digits = 5;
    std::optional<double> prevClose;
};

// `why` is filled for entries worth reporting. An invalid product with an empty `why` is skipped
// silently, so rebuild has to look at both.
Product readProduct(const Json &entry, QString &why)
{
    Product product;
    if (!entry.is_object()) {
        why = QStringLiteral("not an object");
        return product;
    }
    Field symbol = readText(entry, "symbol", product.symbol);
    // "name" stands in when "symbol" is absent or null. An empty or malformed "symbol" does not
    // fall back to it.
    if (symbol == Field::Absent)
        symbol = readText(entry, "name", product.symbol);
    if (symbol == Field::Bad) {
        why = QStringLiteral("symbol is not text");
        return product;
    }
    if (product.symbol.isEmpty())
        return product; // skipped without a word, like a missing one
    QString categoryText;
    const Field category = readText(entry, "category", categoryText);
    if (category == Field::Bad) {
        why = QStringLiteral("category is not text");
        return product;
    }
    // Must be set before the decimals, because defaultDigits below depends on the category.
    product.category =
        parseCategory(category == Field::Ok ? std::optional(categoryText) : std::nullopt);
    double digits = 0;
    Field digitsField = readNumber(entry, "decimal_places", digits);
    // The second key is tried when the first is absent or null; a malformed "decimal_places"
    // rejects the product even if "digits" is good.
    if (digitsField == Field::Absent)
        digitsField = readNumber(entry, "digits", digits);
    if (digitsField == Field::Bad) {
        why = QStringLiteral("decimals are not a number");
        return product;
    }
    // A fixed-point text takes no more decimals than kMaxDigits: a larger count shows as many.
    product.digits = digitsField == Field::Ok ? JsonFields::boundedInt(digits, 0, kMaxDigits)
                                              : defaultDigits(product.category);
    double prevClose = 0;
    const Field close = readPrice(entry, "prev_close", prevClose);
    if (close == Field::Bad) {
        why = QStringLiteral("prev_close is no price");
        return product;
    }
    if (close == Field::Ok)
        product.prevClose = prevClose;
    product.valid = true;
    return product;
}

// Applies the move rule to one side; answers whether it moved.
bool applyMove(double oldPrice, double newPrice, const QString &symbol, MoveMap &moves)
{
    // Example: from 1.0852 to 1.0850 records -1 under the symbol as the row spells it, and from
    // 1.0852 to 1.0853 records 1. Without a move the map gets no entry.
    if (!isMove(oldPrice, newPrice))
        return false;
    moves.insert(symbol, newPrice > oldPrice ? 1 : -1);
    return true;
}

// Moves an existing row to the quote's prices when a side moved; answers whether it did.
bool updateRow(SymbolItem &row, const Quote &quote, QuoteMerge &merge)
{
    // A side the quote leaves out is compared with itself, so it can neither count as a move nor
    // lose its price.
    const double bid = quote.bid.value_or(row.bid);
    const double ask = quote.ask.value_or(row.ask);
    // Both sides are tested before the results are combined. Joined in one short-circuit
    // condition, a moved bid would keep the ask's move from being recorded.
    const bool bidMoved = applyMove(row.bid, bid, row.symbol, merge.bidMoves);
    const bool askMoved = applyMove(row.ask, ask, row.symbol, merge.askMoves);
    // Without a move the row stays entirely as it was: a new change figure or time alone is not
    // taken over.
    if (!bidMoved && !askMoved)
        return false;
    row.bid = bid;
    row.ask = ask;
    if (quote.change)
        row.change = *quote.change;
    if (quote.changePct)
        row.changePct = *quote.changePct;
    if (!quote.updatedAt.isEmpty())
        row.updatedAt = quote.updatedAt;
    merge.moved = true;
    merge.changed = true;
    return true;
}

// A quote that is present but malformed is left out: its row keeps its prices.
Quote usableQuote(const Json &prices, const QString &symbol, QuoteMerge &merge)
{
    // For a malformed quote the caller gets an empty one, with `present` false and no values,
    // which acts like a symbol missing from the price map.
    Quote quote = readQuote(prices, symbol);
    if (quote.present && !quote.valid) {
        merge.skipped << QStringLiteral("price of %1: malformed quote").arg(symbol.toUpper());
        return {};
    }
    return quote;
}

void rebuild(const QList<SymbolItem> &rows, const Json &products, const Json &prices,
             QuoteMerge &merge)
{
    QList<SymbolItem> next;
    // Counts the skipped entries too, so the number in a report is the entry's index in the
    // product list, starting at 0.
    int position = 0;
    for (const Json &entry : products) {
        QString why;
        const Product product = readProduct(entry, why);
        if (!why.isEmpty())
            merge.skipped << QStringLiteral("product #%1: %2").arg(position).arg(why);
        ++position;
        if (!product.valid)
            continue;
        const Quote quote = usableQuote(prices, product.symbol, merge);
        // Letter case is ignored, so a product that changes its spelling still finds its row and
        // keeps its prices instead of starting again as a new one.
        const auto existing = std::find_if(rows.begin(), rows.end(), [&](const SymbolItem &row) {
            return row.symbol.compare(product.symbol, Qt::CaseInsensitive) == 0;
        });
        if (existing == rows.end()) {
            // A new row with a previous close of 1.085 and no quote starts with bid 1.085 and ask
            // 0, so its spread shows "-". A bid in the quote wins over the previous close, even
            // when it is 0. Seeding adds nothing to the move maps.
            SymbolItem row;
            row.symbol = product.symbol;
            row.bid = quote.bid ? *quote.bid : product.prevClose.value_or(0);
            row.ask = quote.ask.value_or(0);
            row.digits = product.digits;
            row.category = product.category;
            row.change = quote.change.value_or(0);
            row.changePct = quote.changePct.value_or(0);
            next << row;
            merge.changed = true;
            continue;
        }
        // The old row is copied whole and updateRow touches its prices, changes and time, so
        // symbol spelling, decimals and category stay those of the existing row.
        SymbolItem row = *existing;
        updateRow(row, quote, merge);
        next << row;
    }
    // Unless a row was added or a price moved, the old list is handed back, which keeps the
    // promise QuoteMerge makes for `changed` false.
    merge.rows = merge.changed ? next : rows;
}

// Works on a copy of the rows, so their order and number cannot change here; that is what keeps
// the list standing when a poll brings no products.
void updateInPlace(const QList<SymbolItem> &rows, const Json &prices, QuoteMerge &merge)
{
    merge.rows = rows;
    for (SymbolItem &row : merge.rows) {
        const Quote quote = usableQuote(prices, row.symbol, merge);
        if (quote.present)
            updateRow(row, quote, merge);
    }
}

// Also takes the result of QString::compare against 0, reducing a difference of any size to -1, 0
// or 1.
int sign(double a, double b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

int defaultDigits(SymbolCategory category)
{
    switch (category) {
    case SymbolCategory::forex:
        return 5;
    case SymbolCategory::crypto:
        return 1;
    case SymbolCategory::commodities:
    case SymbolCategory::indices:
    case SymbolCategory::stocks:
        return 2;
    }
    // Reached by a value outside the enumerators alone. The switch has no default label, so a
    // compiler can warn when a new category is not handled.
    return 5;
}

SymbolCategory parseCategory(const std::optional<QString> &text)
{
    if (!text)
        return SymbolCategory::forex;
    const QString word = text->toLower();
    // The text has been lowered before the comparison, so words added to these lists must be
    // written in lower case or they will not match.
    const auto among = [&](std::initializer_list<const char16_t *> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](const char16_t *w) { return word == QString::fromUtf16(w); });
    };
    if (among({u"forex", u"外汇"}))
        return SymbolCategory::forex;
    if (among({u"crypto", u"加密"}))
        return SymbolCategory::crypto;
    if (among({u"commodities", u"commodity", u"metal", u"贵金属", u"energy", u"能源", u"商品"}))
        return SymbolCategory::commodities;
    if (among({u"indices", u"指数", u"股指"}))
        return SymbolCategory::indices;
    // "stock" is the word of the service's own products and symbol table.
    if (among({u"stocks", u"stock", u"股票"}))
        return SymbolCategory::stocks;
    return SymbolCategory::forex;
}

QString fixedText(double value, int digits)
{
    return QString::number(value, 'f', std::clamp(digits, 0, kMaxDigits));
}

QString SymbolItem::spreadStr() const
{
    // Example: 1.0852 and 1.0853 with 5 decimals give "0.00010".
    if (!(bid > 0 && ask > 0))
        return QStringLiteral("-");
    return fixedText(ask - bid, digits);
}

QString SymbolItem::changeStr() const
{
    // The minus sign comes with the number, so just the plus is added here; a change of 0 reads
    // "+0.00000" with 5 decimals.
    return (change >= 0 ? QStringLiteral("+") : QString()) + fixedText(change, digits);
}

QString SymbolItem::changePctStr() const
{
    // The percentage has 2 decimals whatever the symbol's own count is: 0.456 reads "+0.46%".
    return (changePct >= 0 ? QStringLiteral("+") : QString()) + fixedText(changePct, 2) +
           QStringLiteral("%");
}

QList<SymbolItem> SymbolItem::fallback()
{
    using C = SymbolCategory;
    // Changes and time keep their defaults. When products arrive, rebuild matches these rows by
    // symbol, so a listed one keeps the decimals given here.
    const auto row = [](const char *symbol, double bid, double ask, int digits, C category) {
        SymbolItem item;
        item.symbol = QString::fromLatin1(symbol);
        item.bid = bid;
        item.ask = ask;
        item.digits = digits;
        item.category = category;
        return item;
    };
    return {
        row("EURUSD", 1.0852, 1.0853, 5, C::forex),
        row("GBPUSD", 1.2715, 1.2716, 5, C::forex),
        row("USDJPY", 149.35, 149.36, 3, C::forex),
        row("AUDUSD", 0.6612, 0.6613, 5, C::forex),
        row("XAUUSD", 2035.5, 2035.7, 2, C::commodities),
        row("XAGUSD", 23.45, 23.47, 3, C::commodities),
        row("BTCUSD", 43250, 43270, 2, C::crypto),
        row("ETHUSD", 2285, 2287, 2, C::crypto),
        row("US30", 38500, 38502, 1, C::indices),
        row("NAS100", 17250, 17252, 3, C::indices),
        row("SPX500", 4950, 4950.5, 3, C::indices),
        row("USOIL", 78.35, 78.4, 2, C::commodities),
    };
}

QuoteMerge mergeQuotes(const QList<SymbolItem> &rows, const Json &products, const Json &prices)
{
    QuoteMerge merge;
    // An empty or failed product list means no news about products, not that there are none, so it
    // must not clear the rows.
    if (products.is_array() && !products.empty())
        rebuild(rows, products, prices, merge);
    else
        updateInPlace(rows, prices, merge);
    return merge;
}

std::pair<PriceMap, PriceMap> quoteBatch(const QList<SymbolItem> &rows)
{
    PriceMap bids, asks;
    for (const SymbolItem &row : rows) {
        // Upper case matches the keys of the price map. Rows whose symbols differ in letter case
        // alone share one entry, and the later row wins.
        const QString key = row.symbol.toUpper();
        // Each side is tested on its own: a row with a bid and no ask appears among the bids
        // alone.
        if (row.bid > 0)
            bids.insert(key, row.bid);
        if (row.ask > 0)
            asks.insert(key, row.ask);
    }
    return {bids, asks};
}

int compareSorted(const SymbolItem &a, const SymbolItem &b, const std::optional<QString> &sortKey,
                  bool sortAsc)
{
    if (!sortKey)
        return 0;
    // A key that matches no branch leaves 0, so the stable sort keeps such rows in their given
    // order. Times are compared as text, exactly as received.
    int result = 0;
    const QString &key = *sortKey;
    if (key == QLatin1String("name"))
        result = sign(QString::compare(a.symbol, b.symbol), 0);
    else if (key == QLatin1String("bid"))
        result = sign(a.bid, b.bid);
    else if (key == QLatin1String("ask"))
        result = sign(a.ask, b.ask);
    else if (key == QLatin1String("change"))
        result = sign(a.change, b.change);
    else if (key == QLatin1String("change_pct"))
        result = sign(a.changePct, b.changePct);
    else if (key == QLatin1String("time"))
        result = sign(QString::compare(a.updatedAt, b.updatedAt), 0);
    // Flipping the sign, rather than reversing the sorted list, leaves equal rows in product order
    // in both directions.
    return sortAsc ? result : -result;
}

QList<SymbolItem> shownRows(const QList<SymbolItem> &rows, const RowFilter &filter)
{
    QList<SymbolItem> shown;
    const QString search = filter.search.toLower();
    for (const SymbolItem &row : rows) {
        // Hidden and favourite symbols must match the row's spelling exactly, letter case
        // included, unlike the search below.
        if (filter.hidden.contains(row.symbol))
            continue;
        if (filter.tab == 0 && !filter.favorites.contains(row.symbol))
            continue;
        // Ties the tab numbers to the order of SymbolCategory: tab 4 gives 2, commodities.
        // Reordering the enum would shift the tabs. Tab 1 passes both tab tests.
        if (filter.tab >= 2 && int(row.category) != filter.tab - 2)
            continue;
        if (!search.isEmpty() && !row.symbol.toLower().contains(search))
            continue;
        shown << row;
    }
    std::stable_sort(shown.begin(), shown.end(), [&](const SymbolItem &a, const SymbolItem &b) {
        // Must stay a strict "less than": answering true for equal rows would break what the sort
        // requires of its comparison.
        return compareSorted(a, b, filter.sortKey, filter.sortAsc) < 0;
    });
    return shown;
}
