/*
 * Shows the property sheet of one symbol, with a table of margin tiers below the rows when the
 * sheet is in tier mode. The constructor draws a busy view and starts _load(), which fetches the
 * quote, then the product list, and rebuilds once when both are in. From then on _build() computes
 * a fresh sheet from the held quote and product, so a change of language needs no new fetch. The
 * sheet carries keys for its labels and for some values, and they are translated only while the
 * rows are drawn.
 */
#include "widgets/chart_tools/symbol_props_dialog.h"

#include "services/session/trading_services.h"
#include "services/trade/market_api_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using SymbolProps::Look;

// Weight and colour are chosen apart from each other: Rising and BoldRising share the colour and
// differ in weight, while Plain and Bold both keep the main text colour.
QLabel *valueLabel(const QString &text, Look look)
{
    const bool bold = look == Look::Bold || look == Look::AccentBold || look == Look::BoldRising ||
                      look == Look::BoldFalling;
    QColor colour = DialogParts::mainText();
    if (look == Look::AccentBold)
        colour = Colors::accent;
    else if (look == Look::Rising || look == Look::BoldRising)
        colour = Colors::rising();
    else if (look == Look::Falling || look == Look::BoldFalling)
        colour = Colors::falling();
    return DialogParts::label(text, 13, colour, bold ? QFont::Bold : QFont::Normal);
}

// Columns of the tier table share the width 12 : 22 : 16 : 16 : 16.
constexpr int kTierStretch[] = {12, 22, 16, 16, 16};

// Used for the header and for the tiers alike, so that their columns line up. `cells` may hold at
// most five texts, as each one takes its stretch from kTierStretch by index. The stretches add up
// to 82, so the first column gets 12/82 of the width left after the gaps, about 15%.
QWidget *tierRow(const QStringList &cells, const QColor &colour, int weight, const QString &name)
{
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(4);
    for (int i = 0; i < cells.size(); ++i) {
        QLabel *cell = DialogParts::label(cells[i], 12, colour, weight);
        cell->setMinimumWidth(0);
        // Every row has a layout of its own. Ignoring the width of the text leaves the sharing to
        // the stretches alone; otherwise a long text would widen its column in one row and shift
        // it against the others.
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(cell, kTierStretch[i]);
    }
    return row;
}

} // namespace

namespace symbol_props_dialog {
void showSymbolPropsDialog(QWidget *context, const QString &symbol)
{
    (new SymbolPropsDialog(context, symbol))->present();
}
} // namespace symbol_props_dialog

SymbolPropsDialog::SymbolPropsDialog(QWidget *context, QString symbol)
    : MarketDataDialog(context, QStringLiteral("symbolPropsDialog")), _symbol(std::move(symbol))
{
    _rebuild();
    _load();
}

QCoro::Task<> SymbolPropsDialog::_load()
{
    // The dialog may be closed and deleted during either wait, so the guarded pointer is tested
    // after each of them before a member is touched.
    QPointer<SymbolPropsDialog> self(this);
    const QString symbol = _symbol;
    const std::optional<Json> quote =
        co_await MarketApiService::instance().getMarketPrice(symbol.toUpper());
    if (!self)
        co_return;
    const Json products = co_await MarketApiService::instance().getProducts();
    if (!self)
        co_return;
    // Both answers stay in locals until the second wait is over and are then stored together, so
    // no rebuild in between can show half a sheet. An empty quote is stored as it is and leads to
    // the note above the rows.
    _quote = quote;
    _product = SymbolProps::productFor(products, symbol);
    _loading = false;
    _rebuild();
}

// The account's margin type is read anew on each call, so a rebuild follows the account that is
// current then. Without a login source it stays empty, and the product's own type or the default
// decides.
SymbolProps::Sheet SymbolPropsDialog::sheet() const
{
    const TradingServices &services = TradingServices::current();
    const std::optional<QString> marginType =
        services.login ? services.login().marginType : std::nullopt;
    return SymbolProps::build(_symbol, _quote, _product, marginType,
                              _t(QStringLiteral("leverage")));
}

QWidget *SymbolPropsDialog::_build()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new QWidget;
    titleRow(title, _t(QStringLiteral("symbol_properties")) + QStringLiteral(" - ") + _symbol);
    column->addWidget(title);
    if (_loading) {
        QWidget *busy = busyView(200);
        // The same width as a sheet without tiers, so the dialog keeps its width when such a sheet
        // replaces the busy view.
        busy->setFixedWidth(380);
        column->addWidget(busy);
    } else {
        column->addWidget(_sheetView(sheet()));
    }
    column->addWidget(closeRow(QStringLiteral("close_dialog")));
    return content;
}

QWidget *SymbolPropsDialog::_sheetView(const SymbolProps::Sheet &sheet) const
{
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("propertyList"));
    auto *list = new QVBoxLayout(rows);
    list->setContentsMargins(16, 4, 16, 8);
    list->setSpacing(0);
    // The note does not replace the rows: they follow with "-" for the prices and with what the
    // product or the fallbacks supply.
    if (sheet.quoteMissing) {
        QLabel *note =
            DialogParts::label(_t(QStringLiteral("market_api_unavailable")), 12, Colors::warning);
        note->setObjectName(QStringLiteral("unavailableNote"));
        note->setWordWrap(true);
        note->setContentsMargins(0, 0, 0, 6);
        list->addWidget(note);
    }
    for (int i = 0; i < sheet.rows.size(); ++i) {
        list->addWidget(_buildRow(sheet.rows[i]));
        if (i + 1 < sheet.rows.size())
            list->addWidget(DialogParts::divider());
    }
    if (sheet.tierMode)
        list->addWidget(_buildMarginTiersTable(sheet.tiers));
    list->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("propertyScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    rows->setStyleSheet(QStringLiteral("#propertyList { background: transparent; }"));
    scroll->setWidget(rows);
    scroll->setFixedWidth(sheet.width);
    // Measured only now that all rows are in, since the size hint grows with them. A hint of 300
    // gives a height of 304; one of 600 is cut to 520 and the rest is reached by scrolling.
    scroll->setFixedHeight(std::min(rows->sizeHint().height() + 4, 520));
    return scroll;
}

QWidget *SymbolPropsDialog::_buildRow(const SymbolProps::Row &row) const
{
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("row_") + row.key);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 7, 0, 7);
    layout->addWidget(DialogParts::label(_t(row.key), 13, DialogParts::greyText()));
    layout->addStretch(1);
    // The label is always a key, the value only when the row says so. A price is shown as it
    // stands, while a value such as "tier_margin" is translated first.
    QLabel *value = valueLabel(row.valueIsKey ? _t(row.value) : row.value, row.look);
    value->setObjectName(QStringLiteral("value"));
    layout->addWidget(value);
    if (!row.suffix.isEmpty()) {
        QLabel *suffix = DialogParts::label(row.suffix, 12, DialogParts::greyText());
        suffix->setObjectName(QStringLiteral("suffix"));
        layout->addWidget(suffix);
    }
    return line;
}

QWidget *SymbolPropsDialog::_buildMarginTiersTable(const QList<SymbolProps::Tier> &tiers) const
{
    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("marginTiers"));
    auto *column = new QVBoxLayout(table);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(2);
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    // The rule is a bare widget with nothing in it; this asks Qt to paint the background from its
    // style sheet, which is all there is to see of it.
    rule->setAttribute(Qt::WA_StyledBackground);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(Colors::accent.name()));
    column->addWidget(rule);
    column->addWidget(DialogParts::label(_t(QStringLiteral("margin_tiers")), 13, Colors::accent,
                                         QFont::DemiBold));
    QStringList headers;
    // The order of these keys must match the order of the cells in the tier rows below, because
    // only the position ties a heading to its column.
    for (const char *key :
         {"tier_level", "lot_range", "margin_multiplier", "initial_margin", "maintenance_margin"})
        headers << _t(QString::fromLatin1(key));
    column->addWidget(
        tierRow(headers, DialogParts::greyText(), QFont::DemiBold, QStringLiteral("tierHeader")));
    for (const SymbolProps::Tier &tier : tiers)
        column->addWidget(tierRow({tier.level, tier.lotRange, tier.multiplier, tier.initialMargin,
                                   tier.maintenanceMargin},
                                  DialogParts::mainText(), QFont::Normal,
                                  QStringLiteral("tierRow")));
    return table;
}
