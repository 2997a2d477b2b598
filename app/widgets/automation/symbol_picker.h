// The drop-down from which the automated-order views take a symbol: the built-in table under
// category headers that cannot be picked. It holds no state of its own; its creator rebuilds it
// with the current value.
#pragma once

#include "widgets/automation/symbol_groups.h"

#include <QComboBox>

#include <functional>
#include <optional>

class SymbolPicker : public QComboBox {
    Q_OBJECT
public:
    using Translate = std::function<QString(const QString &key)>;
    using OnPick = std::function<void(const QString &symbol)>;

    // `current` outside the table shows no selection and is not offered.
    SymbolPicker(std::optional<QString> current, OnPick onPick, Translate t,
                 QWidget *parent = nullptr);

    // The header entry's value for a category ("§cat:metal").
    static QString headerValue(const QString &category) { return symbolHeaderPrefix + category; }

protected:
    // The closed drop-down shows the symbol without the list's indentation.
    void paintEvent(QPaintEvent *event) override;

private:
    void _picked(int index);

    OnPick _onPick;
    std::optional<QString> _current;
};
