/*
 * Reads the text typed into the new-grid form as numbers, proposes a price band around a reference
 * price, and builds the unsaved session. The form keeps its fields as text until buildDraft
 * converts them. initial and onSymbolChanged get a price through the function they are given, and
 * _propose derives the band and both stops from it. Input that does not read ends up as 0 or none
 * in the session; no error is raised here.
 */
#include "widgets/automation/grid_draft.h"

#include "services/automation/grid_engine.h"
#include "services/desktop/language_service.h"
#include "services/trade/zoln_symbols.h"
#include "widgets/automation/grid_labels.h"

#include <cmath>

namespace GridDraft {

std::optional<double> readPrice(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = shown.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

qint64 readLayers(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

QString _fmt(double value, double reference)
{
    // The reference, not the value, sets the decimals, so all proposals for one symbol look alike:
    // 1.02 * 0.97 = 0.9894 is shown as 0.989 although it lies below 1.
    return QString::number(value, 'f', reference >= 100 ? 2 : reference >= 1 ? 3 : 5);
}

double priceOf(const GridEngine &engine, const QString &symbol)
{
    if (const auto bid = engine.lastBid(symbol); bid && *bid > 0)
        return *bid;
    if (const auto ask = engine.lastAsk(symbol); ask && *ask > 0)
        return *ask;
    if (const auto row = ZolnSymbols::find(symbol))
        return row->basePrice;
    return 0;
}

} // namespace GridDraft

GridDraftForm GridDraftForm::initial(const QString &symbol, const PriceOf &priceOf)
{
    GridDraftForm form;
    const auto &table = ZolnSymbols::all();
    // An empty table leaves the symbol as given, which also keeps front() from being called on
    // nothing.
    form.symbol = ZolnSymbols::find(symbol) || table.empty() ? symbol : table.front().symbol;
    form.reference = priceOf ? priceOf(form.symbol) : 0;
    form._propose();
    return form;
}

void GridDraftForm::_propose()
{
    // Without a reference all four texts become empty; with 2000 they are 1940.00, 2060.00,
    // 1900.00 and 2100.00.
    const bool known = reference > 0;
    const auto at = [this, known](double factor) {
        return known ? GridDraft::_fmt(reference * factor, reference) : QString();
    };
    lower = at(0.97);
    upper = at(1.03);
    stopBuy = at(0.95);
    stopSell = at(1.05);
}

void GridDraftForm::onSymbolChanged(const QString &newSymbol, const PriceOf &priceOf)
{
    if (newSymbol.isEmpty() || newSymbol == symbol)
        return;
    symbol = newSymbol;
    const double price = priceOf ? priceOf(newSymbol) : 0;
    if (price > 0) {
        reference = price;
        _propose();
        return;
    }
    lower.clear();
    upper.clear();
    stopBuy.clear();
    stopSell.clear();
}

GridSession GridDraftForm::buildDraft(qint64 validUntil) const
{
    using GridDraft::readPrice;
    GridSession session(QString{});
    session.mode = mode;
    session.symbol = symbol.trimmed().toUpper();
    session.lower = readPrice(lower).value_or(0);
    session.upper = readPrice(upper).value_or(0);
    const double stepPercent = readPrice(step).value_or(0);
    session.layers = GridDraft::readLayers(layers);
    session.lots = readPrice(lots).value_or(0);
    const double middle = session.lower > 0 && session.lower < session.upper
                              ? (session.lower + session.upper) / 2
                              : 0;
    // The percentage is taken of the band's middle: 1.0 to 2.0 with 0.5 gives 1.5 * 0.5 / 100 =
    // 0.0075. A missing or reversed band makes the middle, and so the step, 0.
    session.step = stepPercent > 0 ? middle * stepPercent / 100 : 0;
    // The sell stop travels in every mode: a buy session keeps what the hidden field holds.
    session.stopLoss = readPrice(stopBuy);
    session.stopLossSell = readPrice(stopSell);
    session.closeOnStop = closeOnStop;
    session.validUntil = validUntil;
    return session;
}

QString gridPreviewText(const GridSession &s)
{
    return gridPreviewParts(s).join(QStringLiteral(" · "));
}

QStringList gridPreviewParts(const GridSession &s)
{
    return {LanguageService::tt(QStringLiteral("grid_preview_ok")),
            shortestDecimal(s.lower) + QLatin1Char('~') + shortestDecimal(s.upper),
            QString::number(s.layers) + LanguageService::tt(QStringLiteral("grid_layers_unit")),
            LanguageService::tt(QStringLiteral("grid_step_abs")) + QLatin1Char(' ') +
                QString::number(s.step, 'f', 4)};
}
