/*
 * Turns grid sessions and their enumerations into the localised texts, button states and table
 * rows that the views show. The label functions at the top feed the GridCard functions, which keep
 * no state and return none where a line does not apply. asTraded lays a service record over a copy
 * of the session, and that copy can then be given to the other card functions. Prices on the card
 * go through _fmtDigits, so a symbol's digits are applied alike.
 */
#include "widgets/automation/grid_labels.h"

#include "services/account/timezone_utils.h"
#include "services/desktop/language_service.h"
#include "services/trade/lots_text.h"
#include "services/trade/zoln_symbols.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

namespace {

// The sign shown before a profit: "+" for 0 and more, the number's own "-" otherwise.
QString signedMoney(double value)
{
    const double shown = value + 0.0; // -0.0 shows as 0
    return (shown >= 0 ? QStringLiteral("+") : QString()) + QString::number(shown, 'f', 2);
}

} // namespace

// An enumerator without its own return breaks out to the last line, so a value outside the
// enumeration also gets a label.
QString gridModeLabel(GridMode mode)
{
    switch (mode) {
    case GridMode::buy:
        return tt("grid_mode_buy");
    case GridMode::sell:
        return tt("grid_mode_sell");
    case GridMode::both:
        break;
    }
    return tt("grid_mode_both");
}

QString gridStatusLabel(GridSessionStatus status)
{
    switch (status) {
    case GridSessionStatus::running:
        return tt("grid_running");
    case GridSessionStatus::paused:
        return tt("grid_paused");
    case GridSessionStatus::stopped:
        break;
    }
    return tt("grid_stopped");
}

QString gridLayerStatusLabel(GridLayerStatus status)
{
    // The key is put together from the status word, so each word GridNames::of yields needs a
    // matching "grid_layer_" text.
    return LanguageService::tt(QStringLiteral("grid_layer_") + GridNames::of(status));
}

QString gridStopReasonLabel(const QString &reason)
{
    if (reason == QLatin1String("circuit"))
        return tt("grid_stopped_circuit");
    if (reason == QLatin1String("expired"))
        return tt("grid_stopped_expired");
    if (reason == QLatin1String("manual"))
        return tt("grid_stopped_manual");
    return {};
}

QString gridValidLabelAt(std::optional<qint64> epochSeconds, int offsetHours)
{
    if (!epochSeconds)
        return QStringLiteral("-");
    // The offset is added to the seconds and the sum is formatted as UTC, so the computer's own
    // zone plays no part: 0 seconds with offset 8 shows 01-01 08:00.
    const QDateTime shown =
        QDateTime::fromSecsSinceEpoch(*epochSeconds + qint64(offsetHours) * 3600, QTimeZone::utc());
    return shown.toString(QStringLiteral("MM-dd HH:mm"));
}

QString gridValidLabel(std::optional<qint64> epochSeconds)
{
    return gridValidLabelAt(epochSeconds, TimezoneUtils::offsetHours());
}

QString _fmtDigits(double price, const QString &symbol)
{
    return QString::number(price, 'f', int(ZolnSymbols::digits(symbol.toUpper())));
}

QString shortestDecimal(double value)
{
    return QString::fromUtf8(JsonText::dump(Json(value)));
}

namespace GridCard {

// Works on its own copy, so the caller's session stays as it was. Layers are matched by their
// index field, not by position, and layers the record does not name keep their state.
GridSession asTraded(GridSession s, const Json &record)
{
    // A record that is no object yields end(), the same result as a missing key, so one test
    // covers both.
    const auto layers = record.is_object() ? record.find("grid_layers") : record.end();
    if (layers == record.end() || !layers->is_array())
        return s;
    for (const Json &map : *layers) {
        const auto index = map.is_object() ? GridJson::integer(map, "index") : std::nullopt;
        for (GridLayer &layer : s.gridLayers) {
            if (!index || layer.index != *index)
                continue;
            const QString word = GridJson::text(map, "status").value_or(QString());
            // Two service words count as open here; other words go through GridNames, and an
            // unknown or missing one makes the layer idle.
            layer.status = word == QLatin1String("filled") || word == QLatin1String("tp_pending")
                               ? GridLayerStatus::open
                               : GridNames::layerStatus(word).value_or(GridLayerStatus::idle);
            // The fill is taken from the record as it stands, whereas a missing cycle count leaves
            // the layer's own count.
            layer.filledPrice = GridJson::number(map, "filled_price");
            layer.cycles = GridJson::integer(map, "cycles").value_or(layer.cycles);
            layer.orderNumber.reset();
            layer.error.reset();
        }
    }
    return s;
}

QString bandLine(const GridSession &s)
{
    return _fmtDigits(s.lower, s.symbol) + QLatin1Char('~') + _fmtDigits(s.upper, s.symbol) +
           QStringLiteral(" · ") + QString::number(s.layers) + QStringLiteral("×") +
           Lots::text(s.lots);
}

std::optional<QString> stopLine(const GridSession &s)
{
    if (s.status != GridSessionStatus::stopped || !s.stopReason)
        return std::nullopt;
    // An expired session shows the end of its validity; the other reasons show the stop price, or
    // "-" without one.
    if (*s.stopReason == QLatin1String("expired"))
        return tt("grid_stopped_expired") + QStringLiteral(" · ") + tt("grid_valid_until") +
               QLatin1Char(' ') + gridValidLabel(s.validUntil);
    return gridStopReasonLabel(*s.stopReason) + QStringLiteral(" · ") + tt("grid_stop_at") +
           QLatin1Char(' ') +
           (s.stopPrice ? _fmtDigits(*s.stopPrice, s.symbol) : QStringLiteral("-"));
}

std::optional<QString> validityLine(const GridSession &s)
{
    if (s.status == GridSessionStatus::stopped || !s.validUntil)
        return std::nullopt;
    return tt("grid_validity") + QStringLiteral(": ") + tt("grid_valid_week") +
           QStringLiteral(" · ") + tt("grid_valid_until") + QLatin1Char(' ') +
           gridValidLabel(s.validUntil);
}

ProfitLine profitLine(const GridSession &s, std::optional<double> bid, std::optional<double> ask)
{
    const double floating = s.floatingPnl(bid, ask);
    const double realized = s.realizedCashPnl();
    // Only the floating part decides rising: floating -3 and realised 12.5 read "-3.00" and
    // "+12.50" with rising false.
    return ProfitLine{tt("grid_floating") + QStringLiteral(": ") + signedMoney(floating) +
                          QStringLiteral("  ·  ") + tt("grid_realized") + QStringLiteral(": ") +
                          signedMoney(realized),
                      floating + 0.0 >= 0};
}

QString countsLine(const GridSession &s)
{
    return tt("grid_hold") + QStringLiteral(": ") + QString::number(s.openCount()) +
           QStringLiteral("  ") + tt("grid_pending") + QStringLiteral(": ") +
           QString::number(s.pendingOrderCount());
}

QString layersTitle(const GridSession &s)
{
    return tt("grid_layers_detail") + QStringLiteral(" · ") + tt("grid_cycles") +
           QStringLiteral(": ") + QString::number(s.totalCycles());
}

// Apart from retry, the same places are filled in every state and only the enabled flags change. A
// stopped session with openCount 1 and nothing pending or in flight has just close-all and remove
// enabled.
QList<Button> buttons(const GridSession &s, qsizetype ordersInFlight)
{
    const bool stopped = s.status == GridSessionStatus::stopped;
    const bool hasError =
        std::any_of(s.gridLayers.begin(), s.gridLayers.end(),
                    [](const GridLayer &layer) { return layer.status == GridLayerStatus::error; });
    QList<Button> list{
        {Action::pause, QStringLiteral("grid_pause"), s.status == GridSessionStatus::running},
        {Action::resume, QStringLiteral("grid_resume"), s.status == GridSessionStatus::paused},
        {Action::cancelAll, QStringLiteral("grid_cancel_all"), s.pendingOrderCount() > 0},
    };
    // The engine orders failed layers again only for a session it trades itself.
    if (hasError)
        list.append(
            {Action::retryFailed, QStringLiteral("grid_retry_failed"), !stopped && !s.hosted});
    // Orders in flight count as well, so the button is enabled while an answer is outstanding even
    // with both counts at 0.
    list.append({Action::closeAll, QStringLiteral("grid_close_all"),
                 s.pendingOrderCount() > 0 || s.openCount() > 0 || ordersInFlight > 0, true});
    list.append(s.hosted ? Button{Action::unhost, QStringLiteral("grid_unhost"), !stopped}
                         : Button{Action::host, QStringLiteral("grid_host"), !stopped});
    list.append({Action::remove, QStringLiteral("delete"), stopped, true});
    return list;
}

QList<LayerRow> layerRows(const GridSession &s, const QList<qsizetype> &inDoubt)
{
    QList<LayerRow> rows;
    for (qsizetype i = 0; i < s.gridLayers.size(); ++i) {
        const GridLayer &layer = s.gridLayers.at(i);
        // An idle layer still gets a row while its order is in doubt. inDoubt holds positions in
        // gridLayers, so it is compared with i and not with layer.index.
        if (layer.status == GridLayerStatus::idle && !inDoubt.contains(i))
            continue;
        LayerRow row;
        row.index = QLatin1Char('#') + QString::number(layer.index);
        row.sell = !layer.isBuy();
        row.side = tt(row.sell ? "sell" : "buy");
        row.price = _fmtDigits(layer.price, s.symbol);
        row.status = gridLayerStatusLabel(layer.status);
        row.statusTone = layer.status == GridLayerStatus::open    ? Tone::rising
                         : layer.status == GridLayerStatus::error ? Tone::falling
                                                                  : Tone::grey;
        // Comes after the normal label so that doubt overrides it: an open layer in doubt is grey,
        // not rising.
        if (inDoubt.contains(i)) {
            row.status = tt("outcome_checking");
            row.statusTone = Tone::grey;
        }
        row.cycles = QStringLiteral("×") + QString::number(layer.cycles);
        row.tail = layer.orderNumber ? *layer.orderNumber : layer.error.value_or(QString());
        rows.append(row);
    }
    return rows;
}

std::optional<QString> doubtLine(const GridSession &s, const QList<qsizetype> &inDoubt)
{
    QStringList layers;
    for (const qsizetype i : inDoubt) {
        // Positions outside the layer list are skipped, since at() requires a valid one; if no
        // layer is left the result is none, as for an empty list.
        if (i < 0 || i >= s.gridLayers.size())
            continue;
        const GridLayer &layer = s.gridLayers.at(i);
        layers << QLatin1Char('#') + QString::number(layer.index) +
                      (layer.orderNumber ? QLatin1Char(' ') + *layer.orderNumber : QString());
    }
    if (layers.isEmpty())
        return std::nullopt;
    return tt("outcome_checking") + QStringLiteral(": ") + layers.join(QStringLiteral(", "));
}

} // namespace GridCard
