// The texts of the grid views: labels of the session's enumerations, price and time formats,
// and the lines and buttons of a session card, decided without a widget.
#pragma once

#include "services/automation/grid_session.h"

#include <QList>
#include <QString>

#include <optional>

QString gridModeLabel(GridMode mode);
QString gridStatusLabel(GridSessionStatus status);
QString gridLayerStatusLabel(GridLayerStatus status);
// "" for a reason that is not one of "circuit", "expired", "manual".
QString gridStopReasonLabel(const QString &reason);
// "-" for none; else MM-dd HH:mm in the display zone's whole-hour offset.
QString gridValidLabel(std::optional<qint64> epochSeconds);
QString gridValidLabelAt(std::optional<qint64> epochSeconds, int offsetHours);
// The price with the digits of `symbol` (5 for a symbol not in the table).
QString _fmtDigits(double price, const QString &symbol);
// The shortest decimal text that reads back as the same number; a whole number keeps ".0".
QString shortestDecimal(double value);

namespace GridCard {

// The session as the service trades it: each layer that `record` (an element of the service's
// list of hosted grids) names by index takes that layer's state, fill and cycles, and no order
// number or error of the terminal's own.
GridSession asTraded(GridSession session, const Json &record);

// "1.080~1.100 · 5×0.01"
QString bandLine(const GridSession &session);
// Why a stopped session stopped; none when it is not stopped or has no reason.
std::optional<QString> stopLine(const GridSession &session);
// The validity of a session that is not stopped; none without a validUntil.
std::optional<QString> validityLine(const GridSession &session);

struct ProfitLine {
    QString text;
    bool rising = true; // the floating profit is 0 or more
};
ProfitLine profitLine(const GridSession &session, std::optional<double> bid,
                      std::optional<double> ask);
// "hold: 1  pending: 3"
QString countsLine(const GridSession &session);
// "layers · cycles: 2"
QString layersTitle(const GridSession &session);

enum class Action { pause, resume, cancelAll, retryFailed, closeAll, host, unhost, remove };
struct Button {
    Action action;
    QString key; // the label's localisation key
    bool enabled = false;
    bool danger = false;
};
// The card's buttons in their order; the retry button only when a layer is in error.
// `ordersInFlight`: layer orders sent whose answer is not known yet, which "stop and close all"
// still reaches.
QList<Button> buttons(const GridSession &session, qsizetype ordersInFlight);

enum class Tone { rising, falling, grey };
struct LayerRow {
    QString index; // "#3"
    QString side;  // "buy" or "sell" in the language
    bool sell = false;
    QString price;  // with the symbol's digits
    QString status; // its label
    Tone statusTone = Tone::grey;
    QString cycles; // "×2"
    QString tail;   // the order number, else the error text, else ""
};
// Every layer that is not idle, in layer order. `inDoubt`: positions in the session's layers whose
// order the engine is still looking up; their state reads "checking what the service did".
QList<LayerRow> layerRows(const GridSession &session, const QList<qsizetype> &inDoubt = {});
// "checking what the service did: #3 ZD12, #4" for the layers at `inDoubt`; none when empty.
std::optional<QString> doubtLine(const GridSession &session, const QList<qsizetype> &inDoubt);

} // namespace GridCard
