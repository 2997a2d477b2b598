// What the symbol properties dialog lists for one symbol: the property rows built from its quote
// and product, and the margin tiers when the account trades on tiered margin. No widgets.
#pragma once

#include "base/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace SymbolProps {

// How a row's value is drawn.
enum class Look { Plain, Bold, AccentBold, Rising, Falling, BoldRising, BoldFalling };

struct Row {
    Row() = default;
    Row(QString key, QString value, Look look = Look::Plain, bool valueIsKey = false,
        QString suffix = {})
        : key(std::move(key)), value(std::move(value)), look(look), valueIsKey(valueIsKey),
          suffix(std::move(suffix))
    {
    }

    QString key;   // the label's key
    QString value; // shown text, or a key when `valueIsKey`
    Look look = Look::Plain;
    bool valueIsKey = false;
    QString suffix; // plain text after the value (the leverage beside the tier mode)
};

struct Tier {
    QString level, lotRange, multiplier, initialMargin, maintenanceMargin;
};

struct Sheet {
    bool quoteMissing = false;
    bool tierMode = false;
    QList<Row> rows;
    QList<Tier> tiers; // only in tier mode
    int width = 380;
};

// `accountMarginType` is the signed-in account's mode, none when it has none. `leverageText`
// is the translated word for the suffix of the tier mode row.
Sheet build(const QString &symbol, const std::optional<Json> &quote,
            const std::optional<Json> &product, const std::optional<QString> &accountMarginType,
            const QString &leverageText);

// The first product whose symbol, in upper case, is the symbol in upper case.
std::optional<Json> productFor(const Json &products, const QString &symbol);

} // namespace SymbolProps
