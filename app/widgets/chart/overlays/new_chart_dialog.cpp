/*
 * Builds a modal dialog with two linked lists, where the chosen market decides which symbols are
 * offered. The current choice lives in a shared string that the handlers capture, so it outlasts
 * the function, which returns as soon as the dialog is presented. Changing the market first
 * updates that string and then refills the symbol list from it, and "add" reads the string rather
 * than the list. The symbols come from filtering the whole table through the mapping from category
 * to market.
 */
#include "widgets/chart/overlays/new_chart_dialog.h"

#include "services/trade/zoln_symbols.h"
#include "ui/dialog_parts.h"
#include "ui/modal_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace new_chart_dialog {

const QStringList &marketKeys()
{
    // The first key is the market shown on opening, so reordering the list changes the initial
    // symbols too.
    static const QStringList keys{QStringLiteral("market_forex"), QStringLiteral("market_crypto"),
                                  QStringLiteral("market_commodities"),
                                  QStringLiteral("market_indices"),
                                  QStringLiteral("market_stocks")};
    return keys;
}

QString _chartCategoryKey(const QString &category)
{
    if (category == QLatin1String("crypto"))
        return QStringLiteral("market_crypto");
    if (category == QLatin1String("metal") || category == QLatin1String("energy"))
        return QStringLiteral("market_commodities");
    if (category == QLatin1String("stock"))
        return QStringLiteral("market_stocks");
    if (category == QLatin1String("indices"))
        return QStringLiteral("market_indices");
    // The fallback takes in each category not named above, so a symbol with an unknown category is
    // listed under forex instead of vanishing.
    return QStringLiteral("market_forex");
}

QStringList symbolsOf(const QString &marketKey)
{
    QStringList symbols;
    for (const ZolnSymbol &row : ZolnSymbols::all())
        if (_chartCategoryKey(row.category) == marketKey)
            symbols << row.symbol;
    return symbols;
}

void showNewChartDialog(QWidget *context, std::function<QString(const QString &)> t,
                        std::function<void(const QString &symbol)> onAdd)
{
    auto *dialog = new ModalDialog(context, ModalDialog::Outside::Closes);
    dialog->setObjectName(QStringLiteral("newChartDialog"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 12);
    column->addWidget(
        DialogParts::titleBar(QStringLiteral("＋"), t(QStringLiteral("new_chart_select_symbol"))));

    // The choice of one opening: the first market and EURUSD.
    auto selected = std::make_shared<QString>(QStringLiteral("EURUSD"));
    auto *market = new QComboBox(dialog);
    market->setObjectName(QStringLiteral("newChartMarket"));
    // The translated text is shown while the untranslated key travels as item data, which the
    // change handler reads back.
    for (const QString &key : marketKeys())
        market->addItem(t(key), key);
    auto *symbol = new QComboBox(dialog);
    symbol->setObjectName(QStringLiteral("newChartSymbol"));
    const auto fillSymbols = [symbol, selected](const QString &key) {
        // Clearing and filling a combo box changes its current text. Unblocked, adding the items
        // would select the first one and overwrite the choice before it is looked up below.
        const QSignalBlocker quiet(symbol);
        symbol->clear();
        const QStringList symbols = symbolsOf(key);
        symbol->addItems(symbols);
        // A choice that is not in the list gives index -1, which leaves the box without a
        // selection while the stored symbol remains.
        symbol->setCurrentIndex(int(symbols.indexOf(*selected)));
    };
    fillSymbols(marketKeys().first());
    // Connected after the first fill, so the opening choice is not replaced by the market's first
    // symbol.
    QObject::connect(market, &QComboBox::currentIndexChanged, dialog,
                     [market, fillSymbols, selected](int) {
                         const QString key = market->currentData().toString();
                         const QStringList symbols = symbolsOf(key);
                         // Must precede the refill, which selects whatever the shared string
                         // holds.
                         if (!symbols.isEmpty())
                             *selected = symbols.first(); // none: the choice stays
                         fillSymbols(key);
                     });
    QObject::connect(symbol, &QComboBox::currentTextChanged, dialog,
                     [selected](const QString &text) {
                         // An empty text means that nothing is selected and must not erase the
                         // last choice.
                         if (!text.isEmpty())
                             *selected = text;
                     });
    auto *fields = new QVBoxLayout;
    fields->setContentsMargins(16, 12, 16, 8);
    fields->setSpacing(8);
    fields->addWidget(market);
    fields->addWidget(symbol);
    column->addLayout(fields);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 0);
    buttons->addStretch();
    QPushButton *cancel = DialogParts::textButton(t(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("newChartCancel"));
    QPushButton *add = DialogParts::accentButton(t(QStringLiteral("add")));
    add->setObjectName(QStringLiteral("newChartAdd"));
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(add, &QPushButton::clicked, dialog, [dialog, selected, onAdd] {
        const QString chosen = *selected;
        const auto handOver = onAdd; // the dialog and this handler go once it has closed
        // Closing comes before the callback, so anything the callback opens does not appear
        // beneath this dialog.
        dialog->accept();
        if (handOver)
            handOver(chosen);
    });
    dialog->setMinimumWidth(300);
    dialog->present();
}

} // namespace new_chart_dialog
