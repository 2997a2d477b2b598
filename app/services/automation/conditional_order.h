// A conditional order: an order the terminal places by itself when its trigger comes true (the bid
// reaching a price, two moving averages crossing, or a time of day), with its stored JSON form and
// the one-line label that the confirmation, the journal and the notices show.
#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

enum class TriggerKind { priceCross, indicatorCross, timeAt };

enum class TriggerStatus { armed, done, fired, paused, disabled };

// The names the store and the tab use ("priceCross", "armed" …).
QString triggerKindName(TriggerKind kind);
QString triggerStatusName(TriggerStatus status);
// None for a name that is not one of the values.
std::optional<TriggerKind> triggerKindFromName(const QString &name);
std::optional<TriggerStatus> triggerStatusFromName(const QString &name);

// The whole part of the current time in milliseconds divided by 1000.
qint64 currentEpochSecond();

// Numeric members of stored and service records: absent and null answer none; anything but a
// JSON number throws JsonFieldError. `wholeNumber` drops the fraction, and throws for a value
// that no 64-bit integer holds.
namespace OrderFields {
std::optional<double> number(const Json &map, const char *key);
std::optional<qint64> wholeNumber(const Json &map, const char *key);
// The text form of a member (a number as its JSON text); none when absent or null.
std::optional<QString> text(const Json &map, const char *key);
} // namespace OrderFields

struct ConditionalOrder {
    QString id;
    TriggerKind kind = TriggerKind::priceCross;
    TriggerStatus status = TriggerStatus::armed;
    QString symbol;
    QString side = QStringLiteral("buy");
    double lots = 0.01;
    double target = 0;
    QString direction = QStringLiteral("above"); // "above" or "below"
    int fastPeriod = 5;
    int slowPeriod = 20;
    QString crossDirection = QStringLiteral("up"); // "up" or "down"
    std::optional<qint64> onceAtEpoch;
    std::optional<QString> dailyHHmm; // local "HH:mm"
    QString orderType = QStringLiteral("market");
    std::optional<double> limitPrice;
    std::optional<double> sl;
    std::optional<double> tp;
    QString note;
    qint64 createdEpoch = currentEpochSecond();
    std::optional<qint64> firedEpoch;
    std::optional<QString> lastError;
    std::optional<QString> cloudId;
    bool cloudSynced = false; // the service holds and fires it; the terminal never places it
    std::optional<QString> ownerAccount;

    // Every key, always, in the stored order; absent values as null.
    Json toJson() const;
    // Missing or null keys take the defaults. A numeric key that holds anything but a number
    // throws JsonFieldError, so that a damaged record is never taken for a default one.
    static ConditionalOrder fromJson(const Json &map);

    // "XAUUSD bid>=2000.00 → buy" (the target with the symbol's digits), "EURUSD MA5↑ MA20 →
    // sell", "daily 09:00 → buy XAUUSD".
    QString label() const;

    // Sets the id only while it is empty.
    void assignId(const QString &newId);
};
