/*
 * Builds the sheet of property rows and margin tiers from a quote, a product and the account's
 * margin type. build() settles first whether the sheet is in tier mode, since that decides its
 * width, its tiers and whether a margin mode row or a leverage row appears. Then it lists the rows
 * in the order of display. Small readers put a fallback in place of whatever is absent, so the
 * sheet has the same number of rows with or without a quote and a product.
 */
#include "widgets/chart_tools/symbol_props_model.h"

#include "services/trade/zoln_symbols.h"
#include "widgets/chart_tools/market_data_text.h"

namespace SymbolProps {

namespace {

using MarketDataText::present;

// The fallback stands in for a missing map, a missing member and a null. A value that is there is
// not tested for being empty; callers to whom that matters test it themselves.
QString textOr(const std::optional<Json> &map, const char *key, const QString &fallback)
{
    const Json *value = map ? present(*map, key) : nullptr;
    return value ? JsonText::textOf(*value) : fallback;
}

// A number sent as text is accepted too: "1.1" with 5 digits gives "1.10000".
QString priceOr(const std::optional<Json> &quote, const char *key, int digits)
{
    const auto value = quote ? MarketDataText::numberOf(*quote, key) : std::nullopt;
    return value ? MarketDataText::fixed(*value, digits) : QStringLiteral("-");
}

qint64 leverageOf(const std::optional<Json> &product)
{
    const Json *value = product ? present(*product, "leverage") : nullptr;
    // Only a JSON integer counts; 200.0 or the text "200" gives 100, as a missing leverage does.
    return value && value->is_number_integer() ? value->get<qint64>() : 100;
}

QString marginTypeOf(const std::optional<Json> &product, const std::optional<QString> &account)
{
    // The account's type wins over the product's, and an empty one counts as none. When neither is
    // given the type is "tier", which build() still drops if the product has no tiers.
    if (account && !account->isEmpty())
        return *account;
    const Json *type = product ? present(*product, "margin_type") : nullptr;
    return type ? JsonText::textOf(*type) : QStringLiteral("tier");
}

QList<Tier> tiersOf(const std::optional<Json> &product)
{
    QList<Tier> tiers;
    const Json *list = product ? present(*product, "margin_tiers") : nullptr;
    if (!list || !list->is_array())
        return tiers;
    for (const Json &tier : *list) {
        // A missing member becomes an empty text, so each entry of the list still makes one tier.
        // Limits of 1 and 5 give the lot range "1-5".
        const auto text = [&tier](const char *key) {
            const Json *value = present(tier, key);
            return value ? JsonText::textOf(*value) : QString();
        };
        tiers.append(Tier{text("tier_level"), text("lot_min") + QLatin1Char('-') + text("lot_max"),
                          text("margin_multiplier"), QLatin1Char('$') + text("initial_margin"),
                          QLatin1Char('$') + text("maintenance_margin")});
    }
    return tiers;
}

Row statusRow(const std::optional<Json> &quote)
{
    // A missing status and an empty one both end as unknown. Otherwise only the exact text "open"
    // counts as open, and any other status is shown as closed.
    const QString status = textOr(quote, "market_status", QString());
    if (status.isEmpty())
        return Row{QStringLiteral("trade_status"),
                   QStringLiteral("unknown_status"),
                   Look::BoldFalling,
                   true,
                   {}};
    const bool open = status == QLatin1String("open");
    return Row{QStringLiteral("trade_status"),
               open ? QStringLiteral("open_tradeable") : QStringLiteral("closed_market"),
               open ? Look::BoldRising : Look::BoldFalling,
               true,
               {}};
}

} // namespace

std::optional<Json> productFor(const Json &products, const QString &symbol)
{
    if (!products.is_array())
        return std::nullopt;
    const QString wanted = symbol.toUpper();
    for (const Json &product : products) {
        const Json *name = present(product, "symbol");
        // The product is copied into the result, so the caller may let go of the whole list.
        if (name && JsonText::textOf(*name).toUpper() == wanted)
            return product;
    }
    return std::nullopt;
}

Sheet build(const QString &symbol, const std::optional<Json> &quote,
            const std::optional<Json> &product, const std::optional<QString> &accountMarginType,
            const QString &leverageText)
{
    const int digits = int(ZolnSymbols::digits(symbol));
    const QString leverage = QString::number(leverageOf(product));
    Sheet sheet;
    sheet.quoteMissing = !quote;
    sheet.tiers = tiersOf(product);
    // Tier mode needs both the type, in any letter case, and at least one tier. A "Tier" account
    // with a product that lists no tiers gets the plain leverage row.
    sheet.tierMode = marginTypeOf(product, accountMarginType)
                             .compare(QLatin1String("tier"), Qt::CaseInsensitive) == 0 &&
                     !sheet.tiers.isEmpty();
    // Keeps the rule that a sheet holds tiers only in tier mode, whatever the product lists.
    if (!sheet.tierMode)
        sheet.tiers.clear();
    sheet.width = sheet.tierMode ? 460 : 380;

    // A spread of 0.00015 on a symbol with 5 digits is listed as "15.0".
    const auto spread = quote ? MarketDataText::numberOf(*quote, "spread") : std::nullopt;
    const QString updated = textOr(quote, "updated_at", QString());
    sheet.rows = {
        {QStringLiteral("symbol_name"), symbol, Look::Bold},
        {QStringLiteral("contract_size"),
         textOr(product, "contract_size", QStringLiteral("100000"))},
        {QStringLiteral("spread_points"),
         spread ? MarketDataText::points(*spread, digits) : QStringLiteral("-")},
        {QStringLiteral("min_lots"), textOr(product, "min_lot", QStringLiteral("0.01"))},
        {QStringLiteral("max_lots"), textOr(product, "max_lot", QStringLiteral("100.0"))},
    };
    // Exactly one row is added in either case. In tier mode the value is a key still to be
    // translated, but the suffix is shown as it stands, which is why `leverageText` must come
    // translated: "Leverage" and 100 give "(Leverage 1:100)".
    if (sheet.tierMode)
        sheet.rows.append(Row{
            QStringLiteral("margin_mode"), QStringLiteral("tier_margin"), Look::AccentBold, true,
            QLatin1Char('(') + leverageText + QStringLiteral(" 1:") + leverage + QLatin1Char(')')});
    else
        sheet.rows.append(
            Row{QStringLiteral("leverage"), QStringLiteral("1:") + leverage, Look::AccentBold});
    sheet.rows.append({QStringLiteral("open_label"), priceOr(quote, "open", digits)});
    sheet.rows.append({QStringLiteral("high"), priceOr(quote, "high", digits), Look::Rising});
    sheet.rows.append({QStringLiteral("low"), priceOr(quote, "low", digits), Look::Falling});
    sheet.rows.append({QStringLiteral("close_label"), priceOr(quote, "close", digits)});
    // The time is shown as the quote delivers it, with no shift to another zone; an empty text
    // gives "-" like a missing one.
    sheet.rows.append(
        {QStringLiteral("update_time"), updated.isEmpty() ? QStringLiteral("-") : updated});
    sheet.rows.append(statusRow(quote));
    return sheet;
}

} // namespace SymbolProps
