#include "widgets/automation/symbol_picker.h"

#include "ui/colors.h"

#include <QStandardItemModel>
#include <QStylePainter>

SymbolPicker::SymbolPicker(std::optional<QString> current, OnPick onPick, Translate t,
                           QWidget *parent)
    : QComboBox(parent), _onPick(std::move(onPick)), _current(current)
{
    setObjectName(QStringLiteral("symbolPicker"));
    setMaxVisibleItems(16);
    auto *model = new QStandardItemModel(this);
    int selected = -1;
    for (const auto &[category, symbols] : groupedSymbols()) {
        auto *header = new QStandardItem(t ? t(catKey(category)) : catKey(category));
        header->setData(headerValue(category), Qt::UserRole);
        header->setFlags(Qt::NoItemFlags); // neither chosen by pointer nor reached by keys
        QFont bold = font();
        bold.setBold(true);
        header->setFont(bold);
        header->setForeground(Colors::accent);
        model->appendRow(header);
        for (const QString &symbol : symbols) {
            auto *item = new QStandardItem(QStringLiteral("    ") + symbol);
            item->setData(symbol, Qt::UserRole);
            if (current && *current == symbol)
                selected = model->rowCount();
            model->appendRow(item);
        }
    }
    setModel(model);
    setCurrentIndex(selected);
    connect(this, &QComboBox::activated, this, &SymbolPicker::_picked);
}

void SymbolPicker::_picked(int index)
{
    const QString value = itemData(index, Qt::UserRole).toString();
    // A click on a header closes the list and activates the symbol already chosen; picking that
    // again would refill what the user has typed since.
    if (value.isEmpty() || value.startsWith(symbolHeaderPrefix) || value == _current || !_onPick)
        return;
    _current = value;
    const OnPick pick = _onPick; // the creator may rebuild, and so delete, this picker
    pick(value);
}

void SymbolPicker::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = currentData(Qt::UserRole).toString();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
