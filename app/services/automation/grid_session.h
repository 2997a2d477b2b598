// The records of the grid engine: a session (a band of price layers on one symbol), its layers,
// the events the engine publishes, the session's profit figures and the JSON form kept in
// grid_sessions.json.
#pragma once

#include "base/json.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <optional>
#include <stdexcept>

// The order of the values matters: the JSON form uses the names, labels and actions the order.
enum class GridMode { buy, sell, both };
enum class GridSessionStatus { running, paused, stopped };
enum class GridLayerStatus { idle, pending, open, closed, cancelled, error };

namespace GridNames {
QString of(GridMode mode);
QString of(GridSessionStatus status);
QString of(GridLayerStatus status);
std::optional<GridMode> mode(const QString &name);
std::optional<GridSessionStatus> sessionStatus(const QString &name);
std::optional<GridLayerStatus> layerStatus(const QString &name);
} // namespace GridNames

// A stored record that does not convert: a numeric key holding something else.
class GridRecordError : public std::runtime_error {
public:
    explicit GridRecordError(const std::string &key) : std::runtime_error("not a number: " + key) {}
};

// Reads of one member of a stored or service record: absent and null answer none, a value of
// another type throws GridRecordError. Integers are truncated doubles.
namespace GridJson {
std::optional<double> number(const Json &object, const char *key);
std::optional<qint64> integer(const Json &object, const char *key);
std::optional<QString> text(const Json &object, const char *key);
} // namespace GridJson

struct GridLayer {
    qint64 index = 0;
    QString side = QStringLiteral("buy");
    double price = 0;
    GridLayerStatus status = GridLayerStatus::idle;
    std::optional<QString> orderId;
    std::optional<QString> orderNumber;
    std::optional<double> filledPrice;
    std::optional<double> takeProfit;
    std::optional<double> stopLoss;
    qint64 cycles = 0;
    double realizedProfit = 0;
    std::optional<QString> profitOrderId;
    std::optional<QString> error;

    bool isBuy() const { return side != QLatin1String("sell"); }

    Json toJson() const;
    static GridLayer fromJson(const Json &map);

    bool operator==(const GridLayer &) const = default;
};

struct GridSession {
    // `created` defaults to the current time.
    explicit GridSession(QString id = {}, std::optional<qint64> created = std::nullopt);

    QString id;
    GridMode mode = GridMode::both;
    GridSessionStatus status = GridSessionStatus::running;
    QString symbol;
    double lower = 0;
    double upper = 0;
    double step = 0;
    qint64 layers = 5;
    double lots = 0.01;
    std::optional<double> stopLoss;     // buy stop line
    std::optional<double> stopLossSell; // sell stop line
    bool closeOnStop = true;
    double contractSize = 100000;
    QString note;
    qint64 createdEpoch = 0;
    std::optional<qint64> stoppedEpoch;
    std::optional<QString> stopReason; // "manual", "circuit" or "expired"
    std::optional<double> stopPrice;
    std::optional<qint64> validUntil;
    std::optional<QString> ownerAccount;
    std::optional<QString> cloudId;
    bool cloudSynced = false;
    bool hosted = false;
    QList<GridLayer> gridLayers; // lowest price first

    // Counts and profit, computed from the layers
    qint64 pendingOrderCount() const;
    qint64 openCount() const;
    qint64 totalCycles() const;
    double realizedPnl() const;     // what the completed cycles earn in theory
    double realizedCashPnl() const; // the reported profits once any layer has one
    double floatingPnl(std::optional<double> bid, std::optional<double> ask) const;

    // JSON form; `fromJson` throws GridRecordError when a numeric key holds something else.
    Json toJson() const;
    static GridSession fromJson(const Json &map);

    bool operator==(const GridSession &) const = default;
};

// A notification of the engine: the event key, the session's symbol and text data.
struct GridEvent {
    QString type;
    QString symbol;
    QMap<QString, QString> data;
};

Q_DECLARE_METATYPE(GridEvent)
